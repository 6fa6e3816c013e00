#pragma once
// Strict JSON text reading with exact failure texts and " at line {} column {}" positions.
// Lines count from 1; the column is the number of bytes read on the current line, so a
// failure found at the first byte of a line reports column 1 and one at the very start of
// an empty text column 0. Pure functions of their input: safe to call from a fuzzer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::json {

// How deep arrays and objects may nest in any JSON text the program reads: command
// arguments (each argument on its own), stored texts, files and replies. Whatever is accepted
// can be stored and read back, and copies of values this deep stay far from the stack's end.
inline constexpr int kMaxNesting = 127;

// Parses `text` as exactly one JSON value (whitespace around it allowed). Repeated object
// keys keep the first place and the last value; arrays and objects nest at most kMaxNesting
// deep.
Result<Value> parse_text(std::string_view text);

// Whether `text` is exactly one JSON value, well formed but with arrays and objects nested
// deeper than `levels`.
bool nests_deeper_than(std::string_view text, int levels);

// The cursor under parse_text and read_record_text.
class TextParser {
 public:
  explicit TextParser(std::string_view text, int max_nesting = kMaxNesting)
      : text_(text), remaining_depth_(max_nesting + 1) {}

  std::optional<unsigned char> peek() const;
  void eat() { ++index_; }
  // Skips space, tab, line feed and carriage return; gives the byte after them, if any.
  std::optional<unsigned char> skip_whitespace();

  // "{message} at line {} column {}" at the last byte read, or at the byte peeked next.
  std::string at_read(std::string_view message) const;
  std::string at_peek(std::string_view message) const;

  // One whole value (the cursor may stand before whitespace).
  Result<Value> parse_value();
  // As parse_value, but a value nested deeper than the limit is skipped to its end, its
  // grammar still checked, and gives nothing.
  Result<std::optional<Value>> parse_value_within_limit();
  // Skips one value, checking its grammar but building nothing and setting no depth limit.
  Status ignore_value();
  // The text of a string whose opening quote has just been eaten.
  Result<std::string> parse_string();
  // Before each element of an array (`close` is ']') or member of an object ('}'): steps
  // over the separating comma and gives the element's first byte, or nothing when the
  // container closes there (the closing byte is left to end_seq / end_map).
  Result<std::optional<unsigned char>> next_element(unsigned char close, bool first);
  // A member's key whose first byte `c` has been peeked.
  Result<std::string> parse_key(unsigned char c);
  // After a ':' (skipping whitespace before it).
  Status parse_colon();
  // What may follow the elements of an array or the members of an object.
  Status end_seq();
  Status end_map();
  // After the top value: only whitespace may follow.
  Status end();

  // Opening an array or object: false when that would exceed the nesting limit.
  bool enter();
  void leave() { ++remaining_depth_; }

 private:
  std::string at_index(std::string_view message, std::size_t index) const;
  Status parse_ident(std::string_view rest);
  Result<Value> parse_number(bool positive);
  Result<Value> finish_number(std::size_t start, bool positive, bool is_float, std::uint64_t significand);
  Status scan_fraction_and_exponent(bool& is_float);
  Status parse_escape(std::string& out);
  Result<std::uint16_t> parse_hex4();
  // Steps over string bytes that need no decoding; gives the closing quote or backslash
  // it stops before.
  Result<char> scan_plain_bytes();
  Status ignore_string();
  Status ignore_integer();
  // An array or object whose opening byte is next; `read_element` reads each element from
  // its first byte (a Status(unsigned char) callable).
  template <typename ReadElement>
  Status read_container(unsigned char close, ReadElement read_element);
  Result<Value> parse_array();
  Result<Value> parse_object();

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_;
  bool depth_exceeded_ = false;
  bool zero_significand_ = false;  // of the number being read, for exponent overflow
};

}  // namespace gleanary::json

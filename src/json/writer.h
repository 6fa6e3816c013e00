#pragma once
// Compact JSON writer with the system's exact escapes and floating-point layout.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace gleanary::json {

// Appends the compact form of `value`: members in their order, no whitespace, integers in
// decimal, floats by format_f64, texts with the escapes below.
void write(std::string& out, const Value& value);
std::string write(const Value& value);

// Appends a JSON string: \" \\ \b \f \n \r \t, other controls as \u00xx, everything else
// (slash, DEL, non-ASCII) as its bytes.
void write_string(std::string& out, std::string_view text);

// Appends a signed integer in decimal, as write() does for an integer value.
void write_integer(std::string& out, std::int64_t value);

// Shortest round-trip text of a double in the system's layout (120.0, 1e16, -0.0; NaN as null).
std::string format_f64(double value);

// Writes one object member by member straight into `out`, giving the bytes write() gives for
// the same object value; long lists of records are written this way without building a Value
// per record. An absent optional member is written as null.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

  void text(std::string_view key, std::string_view value) {
    member(key);
    write_string(out_, value);
  }
  template <typename Text>
  void text(std::string_view key, const std::optional<Text>& value) {
    member(key);
    if (value) write_string(out_, *value);
    else out_ += "null";
  }
  void integer(std::string_view key, const std::optional<std::int64_t>& value) {
    member(key);
    if (value) write_integer(out_, *value);
    else out_ += "null";
  }
  void real(std::string_view key, double value) {
    member(key);
    out_ += format_f64(value);
  }
  void close() { out_ += '}'; }

 private:
  // Keys are the record's own field names, which need no escape: they go out as they are.
  void member(std::string_view key) {
    out_.append(first_ ? "\"" : ",\"", first_ ? 1 : 2);
    first_ = false;
    out_.append(key);
    out_.append("\":", 2);
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace gleanary::json

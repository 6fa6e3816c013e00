/*
 * Reads JSON by recursive descent into Value trees, or checks and skips it without building them.
 * Parsing goes from parse_value through parse_array or parse_object to read_container and back,
 * while ignore_value loops over its own stack of brackets. The methods share the cursor index_,
 * and failure positions are computed from it, so eating a byte before or after making a failure
 * changes the reported column. enter and leave spend and return a shared nesting budget, which a
 * failed parse can leave unbalanced.
 */
#include "json/text_parser.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "common/utf8.h"

namespace gleanary::json {
namespace {

bool is_digit(std::optional<unsigned char> c) { return c && *c >= '0' && *c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller passes no surrogates and nothing above 0x10FFFF. U+20AC takes the three-byte form:
// 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// For a number text that does not fit a double: whether it is too large (not too small).
bool exceeds_range(std::string_view number) {
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  // Places the first nonzero digit relative to the decimal point, reading the number as 0.d...
  // times ten to the magnitude: 123 gives 3, 0.5 gives 0 and 0.001 gives -2.
  long long magnitude = 0;
  bool seen_nonzero = false;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    if (number[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      if (seen_nonzero) continue;
      if (number[i] != '0') seen_nonzero = true;
      else --magnitude;
    }
  }
  long long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      // The cap keeps a long run of exponent digits from overflowing long long.
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1LL << 40);
    }
    if (negative) exponent = -exponent;
  }
  // 1e400 sums to 401 and is too large, 0.001e-400 sums to -402 and is too small. The sign is
  // enough because a double's limits lie hundreds of powers of ten away on either side.
  return magnitude + exponent > 0;
}

}  // namespace

std::optional<unsigned char> TextParser::peek() const {
  if (index_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[index_]);
}

std::optional<unsigned char> TextParser::skip_whitespace() {
  while (auto c = peek()) {
    if (*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r') return c;
    eat();
  }
  return std::nullopt;
}

std::string TextParser::at_index(std::string_view message, std::size_t index) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("{} at line {} column {}", message, line, index - line_start);
}

std::string TextParser::at_read(std::string_view message) const { return at_index(message, index_); }

std::string TextParser::at_peek(std::string_view message) const {
  // Counts the peeked byte as read; at the end of the text there is none, and the position is the
  // one at_read gives.
  return at_index(message, std::min(text_.size(), index_ + 1));
}

// The constructor stores one more than the limit: with a limit of 2 the counter goes from 3 to 2
// to 1 for two levels, and a third reaches 0 and is refused.
bool TextParser::enter() {
  if (--remaining_depth_ != 0) return true;
  depth_exceeded_ = true;
  return false;
}

// The caller has eaten the first letter. A wrong byte is eaten before it is refused, so nulx fails
// at column 4.
Status TextParser::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = peek();
    if (!c) return make_error(at_read("EOF while parsing a value"));
    eat();
    if (*c != static_cast<unsigned char>(expected)) return make_error(at_read("expected ident"));
  }
  return {};
}

// --- numbers ---

Status TextParser::scan_fraction_and_exponent(bool& is_float) {
  if (peek() == '.') {
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
      eat();
      any_digit = true;
    }
    // A number that ends the text right after its point is an EOF; 1.x is an invalid number placed
    // at the x.
    if (!any_digit) return make_error(at_peek(peek() ? "invalid number" : "EOF while parsing a value"));
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    bool positive_exponent = true;
    if (peek() == '+' || peek() == '-') {
      positive_exponent = *peek() == '+';
      eat();
    }
    auto c = peek();
    if (!c) return make_error(at_read("EOF while parsing a value"));
    eat();
    if (!is_digit(c)) return make_error(at_read("invalid number"));
    std::int64_t exponent = *c - '0';
    while (is_digit(peek())) {
      const int digit = *peek() - '0';
      eat();
      exponent = exponent * 10 + digit;
      if (exponent > std::numeric_limits<std::int32_t>::max()) {
        // An exponent beyond any double: a nonzero number grows out of range right here.
        if (positive_exponent && !zero_significand_) return make_error(at_read("number out of range"));
        while (is_digit(peek())) eat();
        break;
      }
    }
    is_float = true;
  }
  return {};
}

Result<Value> TextParser::parse_number(bool positive) {
  // For a negative number the minus is already eaten; stepping back includes it in the text
  // from_chars gets.
  const std::size_t start = positive ? index_ : index_ - 1;
  auto c = peek();
  if (!c) return make_error(at_read("EOF while parsing a value"));
  eat();
  std::uint64_t significand = 0;
  bool overflow = false;
  if (*c == '0') {
    if (is_digit(peek())) return make_error(at_peek("invalid number"));
  } else if (*c >= '1' && *c <= '9') {
    significand = *c - '0';
    while (is_digit(peek())) {
      const unsigned digit = *peek() - '0';
      eat();
      if (overflow) continue;
      // Tested before multiplying: 18446744073709551615 still fits, while a last digit of 6 sets
      // overflow. The digits after that are still eaten, and the number becomes a double.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      else significand = significand * 10 + digit;
    }
  } else {
    return make_error(at_read("invalid number"));
  }
  bool is_float = overflow;
  zero_significand_ = significand == 0;
  // A fraction's digits decide whether the number is zero as well.
  if (zero_significand_ && peek() == '.') {
    // Looks ahead without moving the cursor. 0.5e9999999999 is thus known as nonzero when its
    // exponent is scanned, and fails as out of range.
    for (std::size_t i = index_ + 1; i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; ++i)
      if (text_[i] != '0') zero_significand_ = false;
  }
  if (auto st = scan_fraction_and_exponent(is_float); !st) return std::move(st).take_error();
  return finish_number(start, positive, is_float, significand);
}

Result<Value> TextParser::finish_number(std::size_t start, bool positive, bool is_float, std::uint64_t significand) {
  if (!is_float) {
    if (positive) return Value(significand);
    // -0 is the integer zero; integers below the i64 range are floating-point numbers.
    if (significand == 0) return Value(std::uint64_t{0});
    // -9223372036854775808 is still an integer; one below it becomes a double.
    if (significand > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
      return Value(-static_cast<double>(significand));
    // The unsigned subtraction wraps, 0 - 5 becoming 2^64 - 5, and the cast brings it to -5; this
    // also covers 2^63, which has no positive int64 to negate.
    return Value(static_cast<std::int64_t>(0 - significand));
  }
  const std::string_view number = text_.substr(start, index_ - start);
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports too large and too small with the same code, so the text itself decides:
  // 1e400 fails, 1e-400 becomes 0.0 and -1e-400 becomes -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (exceeds_range(number)) return make_error(at_read("number out of range"));
    value = positive ? 0.0 : -0.0;
  } else if (ec != std::errc() || std::isinf(value)) {
    return make_error(at_read("number out of range"));
  }
  return Value(value);
}

// --- strings ---

Result<std::uint16_t> TextParser::parse_hex4() {
  // The subtraction needs index_ no greater than the size. Moving to the end places the failure at
  // the last byte of the text.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return make_error(at_read("EOF while parsing a string"));
  }
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(text_[index_ + k]);
    if (h < 0) {
      // The four bytes are consumed together, so the failure is placed after the group whichever
      // digit was wrong.
      index_ += 4;
      return make_error(at_read("invalid escape"));
    }
    n = n * 16 + h;
  }
  index_ += 4;
  return static_cast<std::uint16_t>(n);
}

Status TextParser::parse_escape(std::string& out) {
  auto c = peek();
  if (!c) return make_error(at_read("EOF while parsing a string"));
  eat();
  switch (*c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return make_error(at_read("invalid escape"));
  }
  auto first = parse_hex4();
  if (!first) return std::move(first).take_error();
  const std::uint16_t n1 = *first;
  // A trailing surrogate can't come first. The test below would take it for an ordinary code point
  // and encode it.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return make_error(at_read("lone leading surrogate in hex escape"));
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return {};
  }
  // A leading surrogate must be followed by \u and a trailing one.
  for (char expected : {'\\', 'u'}) {
    auto next = peek();
    if (!next) return make_error(at_read("EOF while parsing a string"));
    eat();
    if (*next != static_cast<unsigned char>(expected)) return make_error(at_read("unexpected end of hex escape"));
  }
  auto second = parse_hex4();
  if (!second) return std::move(second).take_error();
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return make_error(at_read("lone leading surrogate in hex escape"));
  append_utf8(out, ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

Result<char> TextParser::scan_plain_bytes() {
  while (index_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"' || c == '\\') return static_cast<char>(c);
    ++index_;
    // index_ has moved already, so the position is that of the control byte. Bytes from 0x80 up
    // pass here; parse_string checks them as UTF-8 later.
    if (c < 0x20) return make_error(at_read("control character (\\u0000-\\u001F) found while parsing a string"));
  }
  return make_error(at_read("EOF while parsing a string"));
}

Result<std::string> TextParser::parse_string() {
  std::string out;
  for (;;) {
    const std::size_t start = index_;
    auto stop = scan_plain_bytes();
    if (!stop) return std::move(stop).take_error();
    // A run without escapes is copied in one piece; the cursor then steps over the quote or
    // backslash that ended it.
    out.append(text_.substr(start, index_ - start));
    ++index_;
    if (*stop == '"') {
      // Checked on the decoded whole, so bad bytes earlier in the string are reported at the
      // closing quote.
      if (!is_valid_utf8(out)) return make_error(at_read("invalid unicode code point"));
      return out;
    }
    if (auto st = parse_escape(out); !st) return std::move(st).take_error();
  }
}

// Follows the same steps as parse_string but keeps no text and makes no UTF-8 check.
Status TextParser::ignore_string() {
  for (;;) {
    auto stop = scan_plain_bytes();
    if (!stop) return std::move(stop).take_error();
    ++index_;
    if (*stop == '"') return {};
    auto e = peek();
    if (!e) return make_error(at_read("EOF while parsing a string"));
    eat();
    switch (*e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        // Surrogates are not paired up in a value that is only skipped.
        auto hex = parse_hex4();
        if (!hex) return std::move(hex).take_error();
        break;
      }
      default: return make_error(at_read("invalid escape"));
    }
  }
}

// --- values ---

Result<Value> TextParser::parse_value() {
  auto c = skip_whitespace();
  if (!c) return make_error(at_peek("EOF while parsing a value"));
  // Letters, a minus and a quote are eaten here, while a digit is left for parse_number and a
  // bracket for read_container, which first asks enter.
  switch (*c) {
    case 'n': {
      eat();
      if (auto st = parse_ident("ull"); !st) return std::move(st).take_error();
      return Value(nullptr);
    }
    case 't': {
      eat();
      if (auto st = parse_ident("rue"); !st) return std::move(st).take_error();
      return Value(true);
    }
    case 'f': {
      eat();
      if (auto st = parse_ident("alse"); !st) return std::move(st).take_error();
      return Value(false);
    }
    case '-':
      eat();
      return parse_number(false);
    case '"': {
      eat();
      auto s = parse_string();
      if (!s) return std::move(s).take_error();
      return Value(std::move(*s));
    }
    case '[':
      return parse_array();
    case '{':
      return parse_object();
    default:
      if (*c >= '0' && *c <= '9') return parse_number(true);
      return make_error(at_peek("expected value"));
  }
}

// Tries the normal parse first, and only when enter refused a level goes back, restores the budget
// and skips the same value. With a limit of 1, [[1]] gives nothing, while [[1] gives the EOF
// failure that ignore_value finds.
Result<std::optional<Value>> TextParser::parse_value_within_limit() {
  const std::size_t start = index_;
  const int depth = remaining_depth_;
  depth_exceeded_ = false;
  auto value = parse_value();
  if (value) return std::optional<Value>(std::move(*value));
  if (!depth_exceeded_) return std::move(value).take_error();
  index_ = start;
  remaining_depth_ = depth;
  depth_exceeded_ = false;
  if (auto skipped = ignore_value(); !skipped) return std::move(skipped).take_error();
  return std::optional<Value>();
}

// read_element gets the first byte peeked, not eaten, and must leave the cursor just after the
// element. enter comes before eat so that a refused level is reported at its own bracket.
template <typename ReadElement>
Status TextParser::read_container(unsigned char close, ReadElement read_element) {
  if (!enter()) return make_error(at_peek("recursion limit exceeded"));
  eat();
  for (bool first = true;; first = false) {
    auto c = next_element(close, first);
    if (!c) return std::move(c).take_error();
    if (!*c) break;
    if (auto st = read_element(**c); !st) return st;
  }
  leave();
  return close == ']' ? end_seq() : end_map();
}

Result<Value> TextParser::parse_array() {
  Value array = Value::array();
  auto st = read_container(']', [&](unsigned char) -> Status {
    auto element = parse_value();
    if (!element) return std::move(element).take_error();
    array.push_back(std::move(*element));
    return {};
  });
  if (!st) return std::move(st).take_error();
  return array;
}

Result<Value> TextParser::parse_object() {
  Value object = Value::object();
  auto st = read_container('}', [&](unsigned char c) -> Status {
    auto key = parse_key(c);
    if (!key) return std::move(key).take_error();
    if (auto colon = parse_colon(); !colon) return colon;
    auto member = parse_value();
    if (!member) return std::move(member).take_error();
    // A repeated key keeps its first place and takes the last value.
    object[*key] = std::move(*member);
    return {};
  });
  if (!st) return std::move(st).take_error();
  return object;
}

Result<std::optional<unsigned char>> TextParser::next_element(unsigned char close, bool first) {
  const bool list = close == ']';
  auto c = skip_whitespace();
  if (!c) return make_error(at_peek(list ? "EOF while parsing a list" : "EOF while parsing an object"));
  if (*c == close) return std::optional<unsigned char>();
  // A comma before the first element is returned as if it began one, so [,1] fails in parse_value
  // as expected value.
  if (!first) {
    if (*c != ',') return make_error(at_peek(list ? "expected `,` or `]`" : "expected `,` or `}`"));
    eat();
    c = skip_whitespace();
  }
  // Only a comma just eaten can lead to an empty c here, or to the closing byte below: [1,] is a
  // trailing comma, while [] has returned above.
  if (!c) return make_error(at_peek("EOF while parsing a value"));
  if (*c == close) return make_error(at_peek("trailing comma"));
  return c;
}

Result<std::string> TextParser::parse_key(unsigned char c) {
  if (c != '"') return make_error(at_peek("key must be a string"));
  eat();
  return parse_string();
}

Status TextParser::parse_colon() {
  auto c = skip_whitespace();
  if (!c) return make_error(at_peek("EOF while parsing an object"));
  if (*c != ':') return make_error(at_peek("expected `:`"));
  eat();
  return {};
}

Status TextParser::end_seq() {
  auto c = skip_whitespace();
  if (!c) return make_error(at_peek("EOF while parsing a list"));
  if (*c == ']') {
    eat();
    return {};
  }
  // Reached when read_array_text stops after its last field: with one field, [1,2] gives trailing
  // characters at the 2 and [1,] a trailing comma at the bracket.
  if (*c == ',') {
    eat();
    auto next = skip_whitespace();
    return make_error(at_peek(next == ']' ? "trailing comma" : "trailing characters"));
  }
  return make_error(at_peek("trailing characters"));
}

Status TextParser::end_map() {
  auto c = skip_whitespace();
  if (!c) return make_error(at_peek("EOF while parsing an object"));
  if (*c == '}') {
    eat();
    return {};
  }
  return make_error(at_peek(*c == ',' ? "trailing comma" : "trailing characters"));
}

Status TextParser::end() {
  if (skip_whitespace()) return make_error(at_peek("trailing characters"));
  return {};
}

// Checks the grammar only, so a skipped 1e999 passes where parse_number refuses it. A minus has
// been eaten by the caller, the first digit has not.
Status TextParser::ignore_integer() {
  auto c = peek();
  if (c) eat();
  if (c == '0') {
    if (is_digit(peek())) return make_error(at_peek("invalid number"));
  } else if (c && *c >= '1' && *c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return make_error(at_read("invalid number"));
  }
  if (peek() == '.') {
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
      eat();
      any_digit = true;
    }
    if (!any_digit) return make_error(at_peek("invalid number"));
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    auto d = peek();
    if (d) eat();
    if (!is_digit(d)) return make_error(at_read("invalid number"));
    while (is_digit(peek())) eat();
  }
  return {};
}

// Iterative, so a deeply nested value that is only skipped cannot exhaust the stack.
Status TextParser::ignore_value() {
  std::string frames;  // '[' or '{' per open container
  for (;;) {
    // One value.
    auto c = skip_whitespace();
    if (!c) return make_error(at_peek("EOF while parsing a value"));
    bool opened = false;
    switch (*c) {
      case 'n': eat(); if (auto st = parse_ident("ull"); !st) return st; break;
      case 't': eat(); if (auto st = parse_ident("rue"); !st) return st; break;
      case 'f': eat(); if (auto st = parse_ident("alse"); !st) return st; break;
      case '-': eat(); if (auto st = ignore_integer(); !st) return st; break;
      case '"': eat(); if (auto st = ignore_string(); !st) return st; break;
      case '[':
      case '{':
        eat();
        frames += static_cast<char>(*c);
        opened = true;
        break;
      default:
        if (*c >= '0' && *c <= '9') {
          if (auto st = ignore_integer(); !st) return st;
          break;
        }
        return make_error(at_peek("expected value"));
    }
    if (frames.empty()) return {};
    // What follows: a comma, the end of containers, or (just opened) the first element.
    bool accept_comma = !opened;
    // Closes as many containers as end here. For [[],2] the inner bracket is popped, the comma is
    // eaten and the outer loop reads the 2; the last bracket then empties frames and ends the
    // skip.
    for (;;) {
      const char frame = frames.back();
      auto next = skip_whitespace();
      if (!next) return make_error(at_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object"));
      if (*next == ',' && accept_comma) {
        eat();
        break;
      }
      if ((*next == ']' && frame == '[') || (*next == '}' && frame == '{')) {
        eat();
        frames.pop_back();
        if (frames.empty()) return {};
        // The closed container is itself an element of the one around it, so a comma may now
        // follow.
        accept_comma = true;
        continue;
      }
      if (accept_comma)
        return make_error(at_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
      // Just opened and not closed: the byte is left for the code that reads a key or value, which
      // refuses a comma there.
      break;
    }
    if (frames.back() == '{') {
      auto k = skip_whitespace();
      if (!k) return make_error(at_peek("EOF while parsing an object"));
      if (*k != '"') return make_error(at_peek("key must be a string"));
      eat();
      if (auto st = ignore_string(); !st) return st;
      if (auto st = parse_colon(); !st) return st;
    }
  }
}

Result<Value> parse_text(std::string_view text) {
  TextParser parser(text);
  auto value = parser.parse_value();
  if (!value) return value;
  if (auto st = parser.end(); !st) return std::move(st).take_error();
  return value;
}

bool nests_deeper_than(std::string_view text, int levels) {
  TextParser parser(text, levels);
  auto value = parser.parse_value_within_limit();
  // All three must hold: the grammar was good, the value was too deep to build, and only
  // whitespace follows. [[1]] is deeper than 1 but not than 2, and malformed text gives false.
  return value && !*value && parser.end();
}

}  // namespace gleanary::json

/*
 * Turns a JSON value into compact text by appending to the caller's string. write() walks arrays
 * and objects with its own stack of open containers, sends leaves to write_scalar() and object
 * keys straight to write_string(). Integers go through write_decimal() and floats through
 * write_f64(), which lays out the shortest round-trip digits by where the decimal point falls. The
 * string-returning forms run the same code on an empty string, so both give identical bytes.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gleanary::json {
namespace {

template <typename Int>
void write_decimal(std::string& out, Int value) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so the conversion fits and ec needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void write_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit rather than value < 0, which is false for negative zero: this way -0.0 keeps its sign.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0.0) {
    out += "0.0";
    return;
  }
  // Scientific to_chars gives the shortest round-trip digits as d.ddde±XX; lay them out anew.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const long exp10 = std::strtol(std::string(sci.substr(epos + 1)).c_str(), nullptr, 10);
  const long n = static_cast<long>(digits.size());
  // For 120.0 the text is 1.2e+02: digits 12, exp10 2, n 2, so e is 1 and k, the count of digits
  // before the point, is 3. One zero and .0 then follow the digits.
  const long e = exp10 - (n - 1);  // value = digits * 10^e
  const long k = n + e;

  // 1e15 has k 16 and is written out in full; 1e16 has k 17 and falls through to the exponent
  // form.
  if (e >= 0 && k <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(e), '0');
    out += ".0";
  } else if (k > 0 && k <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(k));
    out += '.';
    out.append(digits, static_cast<std::size_t>(k));
  } else if (k > -5 && k <= 0) {
    out += "0.";
    // 0.00012 has digits 12 and k -3, so three zeros come before them; 0.0000012 has k -5 and
    // becomes 1.2e-6.
    out.append(static_cast<std::size_t>(-k), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    write_decimal(out, k - 1);
  }
}

// Whether any of the eight bytes is a control, a quote or a backslash (exact, no false alarms
// for the word as a whole).
bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  // Subtracting 0x20 sets the top bit of a byte below it; & ~word drops bytes of 0x80 and up, so
  // UTF-8 text does not count. A borrow reaches a neighbour only when a lower byte already
  // matched, so the overall answer holds.
  const bool below_space = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
  return below_space || has_zero_byte(word ^ (kOnes * '"')) || has_zero_byte(word ^ (kOnes * '\\'));
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Bytes that need no escape go out in runs, not one by one, and are passed over eight at a
  // time: long lists are mostly such.
  std::size_t plain = 0;
  std::size_t i = 0;
  const auto escape = [&](std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    // For a"b the quote at 1 first sends out the a, then plain becomes 2; the b waits for the next
    // escape or the end.
    out.append(text.data() + plain, at - plain);
    plain = at + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  };
  const auto needs_escape = [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; };
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads at any alignment, and byte order does not matter because only a yes or no is
    // taken from the word.
    std::memcpy(&word, text.data() + i, 8);
    if (!word_needs_escape(word)) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (needs_escape(static_cast<unsigned char>(text[k]))) escape(k);
  }
  for (; i < text.size(); ++i)
    if (needs_escape(static_cast<unsigned char>(text[i]))) escape(i);
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void write_integer(std::string& out, std::int64_t value) { write_decimal(out, value); }

namespace {

// Writes a value that holds no other value.
void write_scalar(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Value::value_t::number_integer:
      write_decimal(out, value.get<std::int64_t>());
      break;
    case Value::value_t::number_unsigned:
      write_decimal(out, value.get<std::uint64_t>());
      break;
    case Value::value_t::number_float:
      write_f64(out, value.get<double>());
      break;
    case Value::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      break;
    default:
      out += "null";
      break;
  }
}

// An array or object being written (one of the two pointers is set) and its next element.
struct OpenContainer {
  const Value::array_t* array;
  const Value::object_t* object;
  std::size_t next;
};

}  // namespace

// Iterative: a value built by code may nest deeper than any stack would allow.
void write(std::string& out, const Value& value) {
  std::vector<OpenContainer> open;
  if (value.is_array() || value.is_object()) open.reserve(16);
  const Value* current = &value;
  while (current != nullptr) {
    if (current->is_array()) {
      out += '[';
      open.push_back({&current->get_ref<const Value::array_t&>(), nullptr, 0});
    } else if (current->is_object()) {
      out += '{';
      open.push_back({nullptr, &current->get_ref<const Value::object_t&>(), 0});
    } else {
      write_scalar(out, *current);
    }
    current = nullptr;
    // Finds the next value to write, closing finished containers on the way: after the 2 in
    // [1,[2]] both brackets close in this loop, the stack empties and current stays null, which
    // ends the outer loop.
    while (current == nullptr && !open.empty()) {
      OpenContainer& top = open.back();
      const std::size_t size = top.array ? top.array->size() : top.object->size();
      if (top.next == size) {
        out += top.array ? ']' : '}';
        open.pop_back();
        continue;
      }
      if (top.next != 0) out += ',';
      if (top.array) {
        current = &(*top.array)[top.next];
      } else {
        const auto& member = top.object->begin()[top.next];
        write_string(out, member.first);
        out += ':';
        current = &member.second;
      }
      // Stepped before the child is visited, since pushing a nested container may move the stack
      // and leave top dangling.
      ++top.next;
    }
  }
}

std::string write(const Value& value) {
  std::string out;
  write(out, value);
  return out;
}

std::string format_f64(double value) {
  std::string out;
  write_f64(out, value);
  return out;
}

}  // namespace gleanary::json

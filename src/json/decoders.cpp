/*
 * Converts single JSON values to C++ types by checking the value's kind first and never coercing:
 * the text "5" is not accepted as a number. A wrong kind is reported as an invalid type, and an
 * integer outside the target's range as an invalid value. The unsigned readers share one template,
 * and enum reading comes down to finding a name's index in a list.
 */
#include "json/decoders.h"

#include <fmt/format.h>

#include <limits>

namespace gleanary::json {
namespace {

Error type_error(const Value& value, std::string_view expected) {
  return make_error(invalid_type(unexpected_words(value), expected));
}

// Unsigned integer kinds: a negative or too large integer is an invalid value, anything
// else that is not an integer an invalid type.
template <typename T>
Result<T> read_unsigned(const Value& value, std::string_view word) {
  // Parsed non-negative integers have the unsigned kind, but a value built in code from a signed
  // integer has the signed kind, so both are let in.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const auto n = value.get<std::uint64_t>();
    // For example, 70000 read as u16 exceeds 65535 and gives "invalid value: integer `70000`,
    // expected u16".
    if (n > std::numeric_limits<T>::max()) return make_error(invalid_value(fmt::format("integer `{}`", n), word));
    return static_cast<T>(n);
  }
  // Only negative integers get here. Floating point numbers fall through to the type error, even
  // whole ones.
  if (value.is_number_integer())
    return make_error(invalid_value(fmt::format("integer `{}`", value.get<std::int64_t>()), word));
  return type_error(value, word);
}

}  // namespace

Result<std::string> read_text(const Value& value) {
  if (!value.is_string()) return type_error(value, "a string");
  return value.get<std::string>();
}

Result<std::filesystem::path> read_path(const Value& value) {
  if (!value.is_string()) return type_error(value, "path string");
  return std::filesystem::path(value.get_ref<const std::string&>());
}

Result<bool> read_bool(const Value& value) {
  if (!value.is_boolean()) return type_error(value, "a boolean");
  return value.get<bool>();
}

Result<double> read_f64(const Value& value) {
  // The unsigned test must come first, because is_number_integer is also true for unsigned values
  // and 18446744073709551615 read as signed would become -1. Integers beyond 2^53 may be rounded.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) return value.get<double>();
  return type_error(value, "f64");
}

Result<std::int64_t> read_i64(const Value& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // Checked before the cast: 9223372036854775808 is one too many and is refused instead of
    // wrapping to a negative number.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return make_error(invalid_value(fmt::format("integer `{}`", n), "i64"));
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return type_error(value, "i64");
}

Result<std::uint16_t> read_u16(const Value& value) { return read_unsigned<std::uint16_t>(value, "u16"); }
Result<std::uint32_t> read_u32(const Value& value) { return read_unsigned<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> read_u64(const Value& value) { return read_unsigned<std::uint64_t>(value, "u64"); }

Result<Value> read_value(const Value& value) { return value; }

// Names match exactly, including case.
Result<std::size_t> variant_from_text(std::string_view text, const std::vector<std::string_view>& names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return i;
  return make_error(unknown_variant(text, names));
}

Result<std::size_t> read_variant(const Value& value, const std::vector<std::string_view>& names) {
  if (value.is_string()) return variant_from_text(value.get_ref<const std::string&>(), names);
  if (value.is_object()) {
    // Also ensures there is a member for begin() to point at.
    if (value.size() != 1) return make_error(invalid_value("map", "map with a single key"));
    const auto member = value.items().begin();
    // The name is checked before the member's value. With names "a" and "b", both "b" and {"b":
    // null} give 1, while {"b": 5} fails with "invalid type: integer `5`, expected unit".
    auto index = variant_from_text(member.key(), names);
    if (!index) return index;
    if (!member.value().is_null()) return type_error(member.value(), "unit");
    return index;
  }
  return type_error(value, "string or map");
}

}  // namespace gleanary::json

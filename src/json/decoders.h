#pragma once
// Decoders of single JSON values by field kind. Each gives the value or the exact failure
// text; records and command arguments decode through the same functions.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/failure.h"
#include "json/value.h"

namespace gleanary::json {

namespace detail {
template <typename R>
struct ResultOf;
template <typename T>
struct ResultOf<Result<T>> {
  using type = T;
};
// The T of a decoder returning Result<T>.
template <typename Read>
using Decoded = typename ResultOf<std::invoke_result_t<Read, const Value&>>::type;
}  // namespace detail

Result<std::string> read_text(const Value& value);               // expects "a string"
Result<std::filesystem::path> read_path(const Value& value);     // expects "path string"
Result<bool> read_bool(const Value& value);                      // expects "a boolean"
Result<double> read_f64(const Value& value);                     // any number
Result<std::int64_t> read_i64(const Value& value);
Result<std::uint16_t> read_u16(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<std::uint64_t> read_u64(const Value& value);
Result<Value> read_value(const Value& value);                    // any value, unchanged

// Enum by variant text, or a one-member object whose value is null; `names` in declaration
// order, so the index is the enum's underlying value.
Result<std::size_t> read_variant(const Value& value, const std::vector<std::string_view>& names);
Result<std::size_t> variant_from_text(std::string_view text, const std::vector<std::string_view>& names);

template <typename E>
Result<E> read_enum(const Value& value, const std::vector<std::string_view>& names) {
  auto index = read_variant(value, names);
  if (!index) return std::move(index).take_error();
  return static_cast<E>(*index);
}

// Optional X: null gives none, anything else is read as X.
template <typename Read>
auto read_optional(const Value& value, Read read) -> Result<std::optional<detail::Decoded<Read>>> {
  using T = detail::Decoded<Read>;
  if (value.is_null()) return std::optional<T>{};
  auto inner = read(value);
  if (!inner) return std::move(inner).take_error();
  return std::optional<T>{std::move(*inner)};
}

// List of X: a JSON array read element by element; the first failure ends the reading.
template <typename Read>
auto read_list(const Value& value, Read read) -> Result<std::vector<detail::Decoded<Read>>> {
  using T = detail::Decoded<Read>;
  if (!value.is_array()) return make_error(invalid_type(unexpected_words(value), "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto item = read(element);
    if (!item) return std::move(item).take_error();
    out.push_back(std::move(*item));
  }
  return out;
}

// Map of text to X: a JSON object whose member values are read as X.
template <typename Read>
auto read_map(const Value& value, Read read)
    -> Result<std::unordered_map<std::string, detail::Decoded<Read>>> {
  using T = detail::Decoded<Read>;
  if (!value.is_object()) return make_error(invalid_type(unexpected_words(value), "a map"));
  std::unordered_map<std::string, T> out;
  for (const auto& [key, member] : value.items()) {
    auto item = read(member);
    if (!item) return std::move(item).take_error();
    out.insert_or_assign(key, std::move(*item));
  }
  return out;
}

// Pair (a two-element tuple): "a tuple of size 2"; extra elements are too many.
template <typename ReadA, typename ReadB>
auto read_pair(const Value& value, ReadA read_a, ReadB read_b)
    -> Result<std::pair<detail::Decoded<ReadA>, detail::Decoded<ReadB>>> {
  using Pair = std::pair<detail::Decoded<ReadA>, detail::Decoded<ReadB>>;
  constexpr std::string_view kExpected = "a tuple of size 2";
  if (!value.is_array()) return make_error(invalid_type(unexpected_words(value), kExpected));
  if (value.size() < 1) return make_error(invalid_length(0, kExpected));
  auto a = read_a(value[0]);
  if (!a) return std::move(a).take_error();
  if (value.size() < 2) return make_error(invalid_length(1, kExpected));
  auto b = read_b(value[1]);
  if (!b) return std::move(b).take_error();
  if (value.size() > 2) return make_error(invalid_length(value.size(), "fewer elements in array"));
  return Pair{std::move(*a), std::move(*b)};
}

// The default decoder of a C++ type: Decode<T>::read(value). Records are any type with
// `static Result<T> deserialize(const Value&)`.
template <typename T>
struct Decode;

template <typename T>
concept Record = requires(const Value& v) {
  { T::deserialize(v) } -> std::same_as<Result<T>>;
};

template <Record T>
struct Decode<T> {
  static Result<T> read(const Value& v) { return T::deserialize(v); }
};
template <>
struct Decode<std::string> {
  static Result<std::string> read(const Value& v) { return read_text(v); }
};
template <>
struct Decode<std::filesystem::path> {
  static Result<std::filesystem::path> read(const Value& v) { return read_path(v); }
};
template <>
struct Decode<bool> {
  static Result<bool> read(const Value& v) { return read_bool(v); }
};
template <>
struct Decode<double> {
  static Result<double> read(const Value& v) { return read_f64(v); }
};
template <>
struct Decode<std::int64_t> {
  static Result<std::int64_t> read(const Value& v) { return read_i64(v); }
};
template <>
struct Decode<std::uint16_t> {
  static Result<std::uint16_t> read(const Value& v) { return read_u16(v); }
};
template <>
struct Decode<std::uint32_t> {
  static Result<std::uint32_t> read(const Value& v) { return read_u32(v); }
};
template <>
struct Decode<std::uint64_t> {
  static Result<std::uint64_t> read(const Value& v) { return read_u64(v); }
};
template <>
struct Decode<Value> {
  static Result<Value> read(const Value& v) { return read_value(v); }
};
template <typename T>
struct Decode<std::optional<T>> {
  static Result<std::optional<T>> read(const Value& v) { return read_optional(v, Decode<T>::read); }
};
template <typename T>
struct Decode<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& v) { return read_list(v, Decode<T>::read); }
};
template <typename T>
struct Decode<std::unordered_map<std::string, T>> {
  static Result<std::unordered_map<std::string, T>> read(const Value& v) { return read_map(v, Decode<T>::read); }
};
template <typename A, typename B>
struct Decode<std::pair<A, B>> {
  static Result<std::pair<A, B>> read(const Value& v) { return read_pair(v, Decode<A>::read, Decode<B>::read); }
};

}  // namespace gleanary::json

#pragma once
// Declarative record reading: a record lists its fields (name, destination, decoder) and is
// read from its object form or its array form, from a parsed value or from JSON text.
//
//   Result<MoveProjectRequest> MoveProjectRequest::deserialize(const json::Value& v) {
//     MoveProjectRequest r;
//     return json::decoded(r, json::read_record(v, "MoveProjectRequest",
//                                                {json::field("workspace_id", r.workspace_id)}));
//   }
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/decoders.h"

namespace gleanary::json {

struct Field {
  std::string_view name;
  bool optional = false;  // a missing key leaves the field absent
  bool scalar = false;    // never an array or object: text reading refuses one before reading it
  std::function<Status(const Value&)> read;  // decodes into the bound destination
};

namespace detail {
template <typename T>
struct Optional : std::false_type {};
template <typename T>
struct Optional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <typename T>
constexpr bool kScalar = std::is_same_v<T, std::string> || std::is_same_v<T, std::filesystem::path> ||
                         std::is_arithmetic_v<T>;
}  // namespace detail

// A field decoded by `read` (Result<X>(const Value&)); for an optional destination `read`
// decodes the inner X and null gives absent.
template <typename T, typename Read>
Field field(std::string_view name, T& out, Read read) {
  Field f;
  f.name = name;
  if constexpr (detail::Optional<T>::value) {
    f.optional = true;
    f.scalar = detail::kScalar<typename detail::Optional<T>::Inner>;
    f.read = [&out, read](const Value& v) -> Status {
      auto r = read_optional(v, read);
      if (!r) return std::move(r).take_error();
      out = std::move(*r);
      return {};
    };
  } else {
    f.scalar = detail::kScalar<T>;
    f.read = [&out, read](const Value& v) -> Status {
      auto r = read(v);
      if (!r) return std::move(r).take_error();
      out = std::move(*r);
      return {};
    };
  }
  return f;
}

// A field decoded by the default decoder of its type (Decode<T>).
template <typename T>
Field field(std::string_view name, T& out) {
  if constexpr (detail::Optional<T>::value) return field(name, out, Decode<typename detail::Optional<T>::Inner>::read);
  else return field(name, out, Decode<T>::read);
}

// Reads `value` into the fields: object form or array form, "struct {record}" as the
// expecting text. Failures carry no position.
Status read_record(const Value& value, std::string_view record, std::initializer_list<Field> fields);
// The same for a field list assembled from parts.
Status read_record(const Value& value, std::string_view record, const std::vector<Field>& fields);

// Reads one record straight from JSON text in one pass: repeated keys fail, anything after
// the value but whitespace fails, and every failure ends with " at line {} column {}".
Status read_record_text(std::string_view text, std::string_view record, std::initializer_list<Field> fields);

// The record when the reading succeeded, else the failure.
template <typename T>
Result<T> decoded(T& record, Status status) {
  if (!status) return std::move(status).take_error();
  return std::move(record);
}

}  // namespace gleanary::json

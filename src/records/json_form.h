#pragma once
// Writing record fields into a JSON value.
#include <optional>

#include "json/value.h"

namespace gleanary::records {

// An absent optional field is written as null, never left out.
template <typename T>
json::Value or_null(const std::optional<T>& value) {
  return value ? json::Value(*value) : json::Value(nullptr);
}

// Objects and arrays of records in their object form.
template <typename T>
json::Value to_json_list(const std::vector<T>& items) {
  json::Value out = json::Value::array();
  for (const auto& item : items) out.push_back(item.to_json());
  return out;
}

}  // namespace gleanary::records

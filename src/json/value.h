#pragma once
// The one JSON value type of the system: keeps unsigned, negative and floating-point numbers
// apart and object members in insertion order.
#include <nlohmann/json.hpp>

namespace gleanary::json {

using Value = nlohmann::ordered_json;

}  // namespace gleanary::json

#pragma once
// Compact JSON writer with the system's exact escapes and floating-point layout.
#include <string>

#include "json/value.h"

namespace gleanary::json {

void write(std::string& out, const Value& value);
std::string write(const Value& value);
// Shortest round-trip text of a double in the system's layout (120.0, 1e16, -0.0; NaN as null).
std::string format_f64(double value);

}  // namespace gleanary::json

#pragma once
// Compact JSON writer with the system's exact escapes and floating-point layout.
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

// Shortest round-trip text of a double in the system's layout (120.0, 1e16, -0.0; NaN as null).
std::string format_f64(double value);

}  // namespace gleanary::json

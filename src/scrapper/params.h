#pragma once
// Typed reads of a command's parameters. No getter converts one JSON kind into another: a
// value of the wrong kind fails exactly like an absent key.
#include <string>
#include <unordered_map>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::scrapper {

using ParamMap = std::unordered_map<std::string, json::Value>;

Result<std::string> get_string_param(const ParamMap& params, const std::string& name);
// Any JSON number, integers converted to the nearest double.
Result<double> get_number_param(const ParamMap& params, const std::string& name);
Result<bool> get_bool_param(const ParamMap& params, const std::string& name);

// Optional parameters: any getter failure gives the fallback.
std::string string_param_or(const ParamMap& params, const std::string& name,
                            const std::string& fallback);
double number_param_or(const ParamMap& params, const std::string& name, double fallback);
bool bool_param_or(const ParamMap& params, const std::string& name, bool fallback);

}  // namespace gleanary::scrapper

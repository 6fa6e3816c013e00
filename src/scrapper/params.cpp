/*
 * Reads parameters by name and checks their JSON kind. The three getters share one lookup and
 * report a missing key and a wrong kind with the same error; the _or variants call them and
 * replace that error with the fallback, so a mistyped optional parameter goes unreported.
 */
#include "scrapper/params.h"

namespace gleanary::scrapper {
namespace {

// Points into the map to avoid a copy, so the result is valid only while the entry exists.
const json::Value* lookup(const ParamMap& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

}  // namespace

Result<std::string> get_string_param(const ParamMap& params, const std::string& name) {
  const json::Value* value = lookup(params, name);
  if (value == nullptr || !value->is_string()) {
    return make_error("Missing or invalid string parameter: " + name);
  }
  return value->get<std::string>();
}

Result<double> get_number_param(const ParamMap& params, const std::string& name) {
  const json::Value* value = lookup(params, name);
  if (value == nullptr || !value->is_number()) {
    return make_error("Missing or invalid number parameter: " + name);
  }
  // Unsigned values are read first and as such, so one above 2^63 - 1 does not pass through the
  // signed type. Above 2^53 the double may round: 9007199254740993 becomes 9007199254740992.
  if (value->is_number_unsigned()) return static_cast<double>(value->get<std::uint64_t>());
  if (value->is_number_integer()) return static_cast<double>(value->get<std::int64_t>());
  return value->get<double>();
}

Result<bool> get_bool_param(const ParamMap& params, const std::string& name) {
  const json::Value* value = lookup(params, name);
  if (value == nullptr || !value->is_boolean()) {
    return make_error("Missing or invalid boolean parameter: " + name);
  }
  return value->get<bool>();
}

std::string string_param_or(const ParamMap& params, const std::string& name,
                            const std::string& fallback) {
  auto value = get_string_param(params, name);
  return value ? std::move(value).value() : fallback;
}

double number_param_or(const ParamMap& params, const std::string& name, double fallback) {
  auto value = get_number_param(params, name);
  // The number written as the text "5" also ends here with the fallback, since the getter does not
  // parse strings.
  return value ? *value : fallback;
}

bool bool_param_or(const ParamMap& params, const std::string& name, bool fallback) {
  auto value = get_bool_param(params, name);
  return value ? *value : fallback;
}

}  // namespace gleanary::scrapper

/*
 * Turns the command catalogue into JSON, from the inside out: a command builds the array of its
 * parameters, and the catalogue puts each command under its map key. Enum values are written as
 * their names, so those texts are part of the output format.
 */
#include "records/catalogue.h"

#include "json/writer.h"

namespace gleanary::records {

std::string_view to_string(CommandType type) {
  // There is no default case, so a compiler can warn about a missing enumerator. The empty text
  // after the switch is reached only by a value outside the enum.
  switch (type) {
    case CommandType::Navigation: return "Navigation";
    case CommandType::Interaction: return "Interaction";
    case CommandType::Extraction: return "Extraction";
    case CommandType::Wait: return "Wait";
    case CommandType::Condition: return "Condition";
    case CommandType::Setup: return "Setup";
  }
  return "";
}

std::string_view to_string(ParamType type) {
  switch (type) {
    case ParamType::String: return "String";
    case ParamType::Number: return "Number";
    case ParamType::Boolean: return "Boolean";
    case ParamType::Selector: return "Selector";
    case ParamType::Url: return "Url";
    case ParamType::Timeout: return "Timeout";
  }
  return "";
}

json::Value ParameterDefinition::to_json() const {
  json::Value v = json::Value::object();
  v["name"] = name;
  v["param_type"] = std::string(to_string(param_type));
  v["required"] = required;
  v["description"] = description;
  // The key is always written: a parameter without a default gets null, while one whose default is
  // empty text gets "".
  v["default_value"] = default_value ? json::Value(*default_value) : json::Value(nullptr);
  return v;
}

std::string ParameterDefinition::serialize() const { return json::write(to_json()); }

json::Value CommandDefinition::to_json() const {
  // Parameters keep the order of the vector.
  json::Value params = json::Value::array();
  for (const auto& p : parameters) params.push_back(p.to_json());
  json::Value v = json::Value::object();
  v["name"] = name;
  v["description"] = description;
  v["parameters"] = std::move(params);
  v["command_type"] = std::string(to_string(command_type));
  return v;
}

std::string CommandDefinition::serialize() const { return json::write(to_json()); }

json::Value catalogue_to_json(const std::unordered_map<std::string, CommandDefinition>& catalogue) {
  json::Value out = json::Value::object();
  // The key is the map's, not the definition's own name, and the order of an unordered_map is
  // unspecified, so nothing may depend on it.
  for (const auto& [name, definition] : catalogue) out[name] = definition.to_json();
  return out;
}

}  // namespace gleanary::records

#pragma once
// The executor's command catalogue: what each command is called, what it takes and what
// kind of step it is. Only ever written (get_available_commands), never read back.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.h"

namespace gleanary::records {

enum class CommandType { Navigation, Interaction, Extraction, Wait, Condition, Setup };
enum class ParamType { String, Number, Boolean, Selector, Url, Timeout };

// The variant name exactly as declared ("Navigation", "Timeout").
std::string_view to_string(CommandType type);
std::string_view to_string(ParamType type);

struct ParameterDefinition {
  std::string name;
  ParamType param_type;
  bool required;
  std::string description;
  // Held as text whatever the parameter's type: a boolean default is "false", not false.
  std::optional<std::string> default_value;

  json::Value to_json() const;
  std::string serialize() const;
};

struct CommandDefinition {
  std::string name;
  std::string description;
  std::vector<ParameterDefinition> parameters;
  CommandType command_type;

  json::Value to_json() const;
  std::string serialize() const;
};

// The whole catalogue as one object keyed by command name, in the map's own order.
json::Value catalogue_to_json(const std::unordered_map<std::string, CommandDefinition>& catalogue);

}  // namespace gleanary::records

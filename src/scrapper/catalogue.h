#pragma once
// The fixed catalogue of the commands a compiled workflow may contain.
#include <string>
#include <unordered_map>

#include "records/catalogue.h"

namespace gleanary::scrapper {

using CommandDefinitions = std::unordered_map<std::string, records::CommandDefinition>;

// Every known command, each stored under its own name.
CommandDefinitions build_command_definitions();

// The entry named exactly `name` (case-sensitive), or nullptr.
const records::CommandDefinition* find_command_definition(const CommandDefinitions& definitions,
                                                          const std::string& name);

}  // namespace gleanary::scrapper

/*
 * Takes one command from its name to its implementation. The name must be in the catalogue, the
 * cleaned parameters must satisfy that definition, and only then is the implementation looked up
 * and called; each failed step returns before the browser is touched.
 */
#include "scrapper/interpreter.h"

#include "scrapper/commands/commands.h"

namespace gleanary::scrapper {

ParamMap clean_parameters(const ParamMap& parameters) {
  ParamMap cleaned;
  for (const auto& [key, value] : parameters) {
    if (key.rfind("__", 0) != 0) cleaned.emplace(key, value);
  }
  return cleaned;
}

Status validate_required_params(const records::CommandDefinition& definition,
                                const ParamMap& cleaned) {
  for (const auto& parameter : definition.parameters) {
    // Only the key's presence counts: a JSON null or a value of the wrong kind passes here.
    if (parameter.required && cleaned.find(parameter.name) == cleaned.end()) {
      return make_error("Required parameter '" + parameter.name + "' is missing");
    }
  }
  return {};
}

CommandOutcome execute_command(const ScrapperExecutor& executor, webdriver::Session& driver,
                               const records::CommandExecution& command,
                               const AbandonFlag* abandoned, RunFiles* run_files) {
  const auto* definition =
      find_command_definition(executor.command_definitions, command.command_name);
  if (definition == nullptr) return make_error("Unknown command: " + command.command_name);
  ParamMap cleaned = clean_parameters(command.parameters);
  if (auto checked = validate_required_params(*definition, cleaned); !checked) {
    return std::move(checked).take_error();
  }
  const auto implementation = commands::find_implementation(command.command_name);
  if (implementation == nullptr) {
    return make_error("Command implementation not found: " + command.command_name);
  }
  // The context carries the original parameters, so an implementation can still read the "__" keys
  // that are missing from `cleaned`.
  const CommandContext context{driver, abandoned, command.parameters, run_files};
  return implementation(context, cleaned);
}

}  // namespace gleanary::scrapper

/*
 * Produces marker objects for flow control without using the browser or the parameters; nothing is
 * stopped or repeated here, so acting on a marker is left to the caller.
 */
#include "scrapper/commands/commands.h"
#include "logging/console.h"
#include "scrapper/commands/outcome.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

CommandOutcome end_execution(const CommandContext&, const ParamMap&) {
  console_line("🔚 End execution block reached");
  json::Value marker = json::Value::object();
  marker["message"] = "Execution terminated by end block";
  // This key tells the marker apart from the loop one, which carries loop_continue.
  marker["terminated"] = true;
  return with_data(std::move(marker));
}

CommandOutcome loop_continue(const CommandContext&, const ParamMap&) {
  console_line("🔁 Loop continue block reached");
  json::Value marker = json::Value::object();
  marker["message"] = "Loop continue block reached";
  marker["loop_continue"] = true;
  return with_data(std::move(marker));
}

}  // namespace gleanary::scrapper::commands

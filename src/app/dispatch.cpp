#include "app/dispatch.h"

#include <utility>

#include <fmt/format.h>

#include "app/dispatch_table.h"
#include "app/runtime.h"

namespace gleanary::app {
namespace {

Result<std::string> run_entry(const CommandEntry& entry, const AppState& state,
                              const std::optional<json::Value>& args) {
  return entry.run(state, CommandArgs(entry.name, args));
}

}  // namespace

bool dispatch_command(const AppState& state, std::string name, std::optional<json::Value> args,
                      Reply reply) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::kSync) {
    reply(run_entry(*entry, state, args));
    return true;
  }
  if (entry->mode == CommandMode::kRun) {
    // Admitted here, in the order requests arrive, so a cancel sent after the run always
    // finds it, even while the run waits in the queue for a worker.
    auto job = entry->admit(state, CommandArgs(entry->name, args));
    if (!job) {
      reply(std::move(job).take_error());
      return true;
    }
    state.runtime->spawn_run([job = std::move(*job), reply = std::move(reply)] { reply(job()); });
    return true;
  }
  // The arguments travel undecoded: decoding failures are answered by the task, like the
  // handler's own result. Nobody waits for the task. The runtime refuses tasks only once the
  // process is ending, when no page is left to receive an answer.
  state.runtime->spawn(
      [state, entry, args = std::move(args), reply = std::move(reply)] {
        reply(run_entry(*entry, state, args));
      });
  return true;
}

std::string not_found_text(const std::string& name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace gleanary::app

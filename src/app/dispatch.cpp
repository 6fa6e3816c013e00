#include "app/dispatch.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/dispatch_table.h"
#include "app/runtime.h"
#include "common/caught.h"

namespace gleanary::app {
namespace {

// Replies once; should the reply itself fail (no memory for a large answer), its failure is
// sent instead.
void reply_with(const Reply& reply, Result<std::string> answer) {
  std::string failure;
  try {
    reply(std::move(answer));
    return;
  } catch (...) {
    failure = exception_text(std::current_exception());
  }
  try {
    reply(make_error(std::move(failure)));
  } catch (...) {
    // Nothing is left that could reach the caller.
  }
}

Result<std::string> run_entry(const CommandEntry& entry, const AppState& state,
                              const std::optional<json::Value>& args) {
  return result_of([&] { return entry.run(state, CommandArgs(entry.name, args)); });
}

}  // namespace

bool dispatch_command(const AppState& state, std::string name, std::optional<json::Value> args,
                      Reply reply) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::kSync) {
    reply_with(reply, run_entry(*entry, state, args));
    return true;
  }
  if (entry->mode == CommandMode::kRun) {
    // Admitted here, in the order requests arrive, so a cancel sent after the run always
    // finds it, even while the run waits in the queue for a worker.
    std::optional<CommandJob> job;
    auto admitted = result_of([&]() -> Result<std::string> {
      auto decoded = entry->admit(state, CommandArgs(entry->name, args));
      if (!decoded) return std::move(decoded).take_error();
      job = std::move(*decoded);
      return std::string();
    });
    if (!admitted) {
      reply_with(reply, std::move(admitted));
      return true;
    }
    state.runtime->spawn_run([job = std::move(*job), reply = std::move(reply)] {
      reply_with(reply, result_of(job));
    });
    return true;
  }
  // The arguments travel undecoded: decoding failures are answered by the task, like the
  // handler's own result. Nobody waits for the task. The runtime refuses tasks only once the
  // process is ending, when no page is left to receive an answer.
  state.runtime->spawn(
      [state, entry, args = std::move(args), reply = std::move(reply)] {
        reply_with(reply, run_entry(*entry, state, args));
      });
  return true;
}

std::string not_found_text(const std::string& name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace gleanary::app

#pragma once
// One run: obtain the browser, walk the compiled command graph from its start block through
// condition branches and multi-input loops, and answer with the data gathered. A run never
// fails as a command: every ending is an ordinary response.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/run_request.h"
#include "scrapper/execution_session.h"
#include "scrapper/interpreter.h"
#include "scrapper/progress.h"
#include "scrapper/session_setup.h"

namespace gleanary::app {
class AppHandle;
}

namespace gleanary::scrapper {

inline constexpr std::chrono::milliseconds kCommandTimeLimit = std::chrono::seconds(1800);

struct RunOptions {
  // A command running longer is abandoned: its in-flight WebDriver request is aborted.
  std::chrono::milliseconds command_time_limit = kCommandTimeLimit;
  DriverServices services = default_driver_services();
};

// A run taken in before it has a worker: its id is fixed and its cancel flag registered, so a
// cancel reaches it while it waits for one.
struct AdmittedRun {
  records::ScrapperRequest request;  // session_id set
  CancelFlag cancel_flag;
};

// A request without a session id gets a new one.
AdmittedRun admit_run(ScrapperExecutor& executor, records::ScrapperRequest request);

// `app` absent: no event is emitted. A run cancelled before it started ends as cancelled
// without opening a browser.
records::ScrapperResponse run_session(ScrapperExecutor& executor, AdmittedRun run,
                                      app::AppHandle* app, const RunOptions& options = {});
// Admits and runs at once.
records::ScrapperResponse run_session(ScrapperExecutor& executor,
                                      records::ScrapperRequest request, app::AppHandle* app,
                                      const RunOptions& options = {});

// --- The walk's parts -------------------------------------------------------------------

// `__block_id` when it is a JSON string.
std::optional<std::string> get_block_id(const records::CommandExecution& command);

// "element-exists-17" -> "element_exists"; an id without "-" is its own type.
std::string block_type(std::string_view block_id);
bool is_condition_type(std::string_view type);

// Block id -> position of its command; a later duplicate wins.
std::unordered_map<std::string, std::size_t> index_blocks(
    const std::vector<records::CommandExecution>& commands);

// The first command without a non-empty string `__execution_path`.
std::optional<std::size_t> find_start_command(
    const std::vector<records::CommandExecution>& commands);

// For a navigate with `urls` or a type_text with `texts` (a non-empty array): a copy of
// `command` carrying the current input of its loop at `session.current_block_id`, the loop
// being pushed on first sight. Nothing for every other command, which runs as it is.
std::optional<records::CommandExecution> substitute_input(ExecutionSession& session,
                                                          const records::CommandExecution& command);

// `__execution_count` as a signed 64-bit integer, else 1.
std::int64_t execution_count(const records::CommandExecution& command);

// Fills the block index and sets the current block to the start block's id ("" when it has
// none). False when no command qualifies as the start.
bool prepare_walk(ExecutionSession& session, const std::vector<records::CommandExecution>& commands);

// Runs one command of the step (the effective command); the failure text is the step's.
using CommandRunner = std::function<CommandOutcome(const records::CommandExecution&)>;

// The step loop from `session.current_block_id` (block_index filled) until the walk ends;
// sets `session.error` for a failure, a cancellation or the 1,000-transition limit.
void walk_steps(ExecutionSession& session, const std::vector<records::CommandExecution>& commands,
                RunReporter& reporter, const CommandRunner& run);

// execute_command raced against `limit`: when the limit passes first, the in-flight request
// is aborted and the outcome is "Command '{}' timed out after 30 minutes".
CommandOutcome run_with_time_limit(const ScrapperExecutor& executor, webdriver::Session& driver,
                                   const records::CommandExecution& command,
                                   std::chrono::milliseconds limit,
                                   RunFiles* run_files = nullptr);

}  // namespace gleanary::scrapper

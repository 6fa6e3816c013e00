#pragma once
// Everything a run tells the outside world: the scrapper-progress events, the execution log
// that travels back in the answer, the log file, the console, and the answer itself. The walk
// decides when each report is made; this decides what it says.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "records/run_request.h"
#include "scrapper/execution_session.h"

namespace gleanary::app {
class AppHandle;
}

namespace gleanary::scrapper {

// Emits "scrapper-progress" when `app` is present; a failed emission is logged, never raised.
void emit_progress(app::AppHandle* app, records::ScrapperProgress progress);

// count / total as a whole percentage, rounded half away from zero, at most 100.
std::uint32_t progress_percent(std::uint64_t count, std::uint64_t total);

// Seconds with exactly two decimals.
std::string format_seconds(double seconds);

// "" with no loop, else ", loop: i/n" or ", loop: i/n (value)".
std::string loop_suffix(const LoopView& view);

// What a step's reports name: always the command of the request, never its substituted copy.
struct StepReport {
  std::string progress_block_id;
  std::string command_name;
  std::int64_t execution_count = 1;
};

// The reports of one run, one method per moment of the walk. Reads the session's counts and
// loop stack when a report is made and appends to its execution log.
class RunReporter {
 public:
  RunReporter(app::AppHandle* app, ExecutionSession& session) : app_(app), session_(session) {}

  void session_start(std::size_t command_count);
  // Another run's browser holds the persistent profile; `command_name` is the start block's.
  void browser_wait(const std::string& command_name);
  void browser_failure(const std::string& error);
  void browser_ready();
  void no_more_blocks();
  void cancellation(const std::string& command_name);
  void step_start(const StepReport& step);
  void step_failure(const StepReport& step, const std::string& error, double seconds);
  void step_success(const StepReport& step, double seconds);
  void no_data();
  void end_block();
  void loop_continue_without_loop();
  void loop_advance(const MultiInputLoop& loop);
  void loop_completion(const MultiInputLoop& loop);
  // Prints the value, appends it to the results, then logs the step.
  void data(json::Value value);
  void block_type(const std::string& type);
  void condition(bool result, std::size_t node_count);
  void next_node(std::size_t position, const std::string& condition, const std::string& target,
                 bool followed);
  void condition_taken(const std::string& condition, const std::string& target, bool result);
  void no_matching_path();
  void transition(const std::string& target);
  void no_next_block();
  void walk_end(double seconds);

 private:
  std::uint64_t step() const { return session_.iteration_count + 1; }
  void event(const std::optional<std::string>& block_id, const std::string& command_name,
             const std::string& status, std::uint64_t count, std::string message);
  void exec_log(std::string line);

  app::AppHandle* app_;
  ExecutionSession& session_;
};

// The answers of a run. `command_count` is the number of commands in the request.
records::ScrapperResponse browser_failure_response(const std::string& session_id,
                                                   const std::string& error);
records::ScrapperResponse no_start_response(const std::string& session_id);
records::ScrapperResponse walk_response(const ExecutionSession& session,
                                        std::size_t command_count, double seconds);

}  // namespace gleanary::scrapper

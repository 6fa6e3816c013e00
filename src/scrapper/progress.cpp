/*
 * Turns the moments of a run into progress events, execution log lines, log entries and console
 * lines, and at the end folds the session into a response. RunReporter holds no counts of its own:
 * it reads iteration_count and the loop stack from the session at the time of the call, so calling
 * it before or after a counter changes alters the numbers shown. Execution log lines and results
 * gather in the session, and walk_response copies them into the answer.
 */
#include "scrapper/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/app_handle.h"
#include "json/writer.h"
#include "logging/console.h"
#include "logging/logger.h"

namespace gleanary::scrapper {
using logging::console_line;

void emit_progress(app::AppHandle* app, records::ScrapperProgress progress) {
  if (app == nullptr) return;
  auto sent = app->emit("scrapper-progress", progress.serialize());
  if (!sent) logging::log_error(fmt::format("Failed to emit scraper progress: {}", sent.error()));
}

// Steps repeated by loops can push count above total, hence the cap: 1 of 8 is 12.5 and gives 13,
// while 9 of 4 is 225 and gives 100. A total of zero divides as floating point, so it yields
// infinity or NaN instead of a crash.
std::uint32_t progress_percent(std::uint64_t count, std::uint64_t total) {
  double percent = std::round(static_cast<double>(count) / static_cast<double>(total) * 100.0);
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  // NaN (0 / 0) saturates to 0 like any value below the range.
  if (!(percent > 0.0)) percent = 0.0;
  // Bounded while still a double, because casting a value outside the target range is undefined;
  // infinity becomes kMax here and 100 on the next line.
  percent = std::min(percent, kMax);
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(percent), 100);
}

std::string format_seconds(double seconds) { return fmt::format("{:.2f}", seconds); }

// The total is read without a test, so a view with an index must carry a total as well.
std::string loop_suffix(const LoopView& view) {
  if (!view.index) return "";
  if (!view.value) return fmt::format(", loop: {}/{}", *view.index, *view.total);
  return fmt::format(", loop: {}/{} ({})", *view.index, *view.total, *view.value);
}

// The shared path of the reporter's progress events. The caller passes count because one step
// reports two values: with 4 commands and iteration_count 2, "running" sends 2 and 50 percent,
// "completed" sends 3 and 75.
void RunReporter::event(const std::optional<std::string>& block_id,
                        const std::string& command_name,
                        const std::string& status, std::uint64_t count, std::string message) {
  LoopView view = loop_view(session_.loop_stack);
  records::ScrapperProgress progress;
  progress.session_id = session_.session_id;
  progress.block_id = block_id;
  progress.command_name = command_name;
  progress.status = status;
  progress.progress = progress_percent(count, session_.total_commands);
  progress.executed_commands = count;
  progress.total_commands = session_.total_commands;
  progress.message = std::move(message);
  progress.loop_start_block_id = std::move(view.start_block_id);
  progress.loop_index = view.index;
  progress.loop_total = view.total;
  progress.loop_value = std::move(view.value);
  emit_progress(app_, std::move(progress));
}

void RunReporter::exec_log(std::string line) { session_.execution_logs.push_back(std::move(line)); }

void RunReporter::session_start(std::size_t command_count) {
  logging::log_info(fmt::format("🚀 Starting execution session: {}", session_.session_id));
  logging::log_info(fmt::format("📋 Commands to execute: {}", command_count));
  logging::log_info("🔧 Setting up WebDriver session...");
}

// Sent before the first step, so it names no block and reports a count of 0.
void RunReporter::browser_wait(const std::string& command_name) {
  logging::log_info("⏳ Waiting for the browser: another run is using it");
  event(std::nullopt, command_name, "waiting", 0,
        "Waiting for the browser: another run is using it");
}

void RunReporter::browser_failure(const std::string& error) {
  logging::log_error(fmt::format("❌ Failed to create WebDriver session: {}", error));
}

void RunReporter::browser_ready() { logging::log_info("✅ WebDriver session ready"); }

void RunReporter::no_more_blocks() {
  logging::log_info("🏁 No more commands to execute, ending flow");
}

// The count is iteration_count without an extra one, since the block named here has not run.
void RunReporter::cancellation(const std::string& command_name) {
  logging::log_info("🛑 Execution cancelled by user");
  event(session_.current_block_id, command_name, "cancelled", session_.iteration_count,
        fmt::format("Cancelled at {}", command_name));
  exec_log(fmt::format("🛑 Execution cancelled at block: {}", session_.current_block_id));
}

// Must run before iteration_count moves on: step() is that count plus one, so the first step is
// logged as 1 while its event still carries 0 finished. The event names the step's block id, the
// log texts the session's current one.
void RunReporter::step_start(const StepReport& step) {
  logging::log_info(fmt::format("🔗 Executing block: {} (execution: {}, total: {})",
                                session_.current_block_id, step.execution_count, this->step()));
  event(step.progress_block_id, step.command_name, "running", session_.iteration_count,
        fmt::format("Running {}", step.command_name));
  exec_log(fmt::format("🔗 [{}] {} (block: {}, execution: {}{})", this->step(), step.command_name,
                       session_.current_block_id, step.execution_count,
                       loop_suffix(loop_view(session_.loop_stack))));
}

// The event keeps the count from before the step, so a failed step does not move the progress
// forward. The session's error is set by the walk, not here.
void RunReporter::step_failure(const StepReport& step, const std::string& error,
                               double seconds) {
  logging::log_error(
      fmt::format("❌ Command failed after {}s: {}", format_seconds(seconds), error));
  event(step.progress_block_id, step.command_name, "failed", session_.iteration_count,
        fmt::format("{} failed: {}", step.command_name, error));
  exec_log(fmt::format("❌ [{}] Failed after {}s: {}", this->step(), format_seconds(seconds),
                       error));
}

void RunReporter::step_success(const StepReport& step, double seconds) {
  logging::log_info(fmt::format("✅ Command completed in {}s", format_seconds(seconds)));
  // The walk raises iteration_count after this report, so the finished step is added here.
  event(step.progress_block_id, step.command_name, "completed", session_.iteration_count + 1,
        fmt::format("Completed {}", step.command_name));
  exec_log(fmt::format("✅ [{}] Completed in {}s", this->step(), format_seconds(seconds)));
}

void RunReporter::no_data() { console_line("📊 No data returned from command"); }

void RunReporter::end_block() {
  console_line("🔚 Execution terminated by end block");
  exec_log(fmt::format("🔚 [{}] Execution terminated by end block", step()));
}

void RunReporter::loop_continue_without_loop() {
  exec_log(fmt::format("🔁 [{}] Loop Continue had no active multi-input loop", step()));
}

// Expects index to be advanced already but iteration_count not yet: with 3 inputs, moving from
// index 0 to 1 prints input 2/3 under the number of the loop_continue step.
void RunReporter::loop_advance(const MultiInputLoop& loop) {
  exec_log(fmt::format("🔁 [{}] Continuing {} loop with input {}/{}", step(), loop.command_name,
                       loop.index + 1, loop.inputs.size()));
}

void RunReporter::loop_completion(const MultiInputLoop& loop) {
  exec_log(fmt::format("🔁 [{}] Completed {} loop after {} inputs", step(), loop.command_name,
                       loop.inputs.size()));
}

// The value is printed before it is moved away. In the results it is the newest entry, which the
// branch choice of a condition block reads.
void RunReporter::data(json::Value value) {
  console_line(fmt::format("📊 Adding result to results array: {}", json::write(value)));
  session_.results.push_back(std::move(value));
  exec_log(fmt::format("📊 [{}] Data extracted", step()));
}

void RunReporter::block_type(const std::string& type) {
  console_line(fmt::format("🔀 Block type detected: {}", type));
}

void RunReporter::condition(bool result, std::size_t node_count) {
  console_line(fmt::format("🔀 Condition block result: {}", result));
  console_line(fmt::format("🔀 Available next nodes: {}", node_count));
}

// Called before a node is acted on, so skipped nodes show up too; followed can be true for a node
// without a target, which is then passed over.
void RunReporter::next_node(std::size_t position, const std::string& condition,
                            const std::string& target, bool followed) {
  console_line(fmt::format("🔀 Node {}: condition='{}', target='{}'", position, condition, target));
  console_line(fmt::format("🔀 Should follow node {} ({}): {}", position, condition, followed));
}

void RunReporter::condition_taken(const std::string& condition, const std::string& target,
                                  bool result) {
  console_line(fmt::format("🔀 Following {} path to: {}", condition, target));
  exec_log(fmt::format("🔀 [{}] Condition: {} -> Following {} path", step(), result, condition));
}

void RunReporter::no_matching_path() { console_line("🔀 ❌ No matching condition path found!"); }

void RunReporter::transition(const std::string& target) {
  console_line(fmt::format("🔄 Following flow to: {}", target));
}

void RunReporter::no_next_block() { console_line("🏁 No next block found, ending execution"); }

void RunReporter::walk_end(double seconds) {
  logging::log_info(fmt::format("🏁 Session completed in {}s", format_seconds(seconds)));
}

// No data is filled in: the walk has not begun, so there are no steps or results to give.
records::ScrapperResponse browser_failure_response(const std::string& session_id,
                                                   const std::string& error) {
  records::ScrapperResponse response;
  response.success = false;
  response.message = fmt::format("Failed to initialize browser: {}", error);
  response.session_id = session_id;
  return response;
}

records::ScrapperResponse no_start_response(const std::string& session_id) {
  records::ScrapperResponse response;
  response.success = false;
  response.message = "No starting node found in execution graph";
  response.session_id = session_id;
  return response;
}

namespace {

json::Value logs_array(const std::vector<std::string>& lines) {
  json::Value array = json::Value::array();
  for (const auto& line : lines) array.push_back(line);
  return array;
}

// The shape of extracted_data depends on the count: one result is given bare, so true stays true,
// while two such as true and 5 become an array in the order they were stored. Without results the
// key is absent and a message takes its place.
json::Value success_data(const ExecutionSession& session, double seconds) {
  json::Value data = json::Value::object();
  const auto& results = session.results;
  if (results.empty()) {
    data["execution_logs"] = logs_array(session.execution_logs);
    data["total_duration"] = seconds;
    data["commands_executed"] = std::uint64_t{0};
    data["message"] = "No data extracted";
    return data;
  }
  if (results.size() == 1) {
    data["extracted_data"] = results.front();
  } else {
    json::Value all = json::Value::array();
    for (const auto& value : results) all.push_back(value);
    data["extracted_data"] = std::move(all);
  }
  data["execution_logs"] = logs_array(session.execution_logs);
  data["total_duration"] = seconds;
  // Counts stored results, so steps that returned nothing are not in it.
  data["commands_executed"] = static_cast<std::uint64_t>(results.size());
  return data;
}

}  // namespace

// The choice rests on session.error alone: a walk that ran out of blocks or reached an end block
// left it unset and counts as a success.
records::ScrapperResponse walk_response(const ExecutionSession& session,
                                        std::size_t command_count, double seconds) {
  records::ScrapperResponse response;
  response.session_id = session.session_id;
  if (session.error) {
    response.success = false;
    response.message = *session.error;
    json::Value data = json::Value::object();
    data["execution_logs"] = logs_array(session.execution_logs);
    data["total_duration"] = seconds;
    data["commands_executed"] = static_cast<std::uint64_t>(session.results.size());
    data["total_commands"] = static_cast<std::uint64_t>(command_count);
    response.data = std::move(data);
    return response;
  }
  response.success = true;
  response.message = fmt::format("Successfully executed {} commands in {}s", command_count,
                                 format_seconds(seconds));
  response.data = success_data(session, seconds);
  return response;
}

}  // namespace gleanary::scrapper

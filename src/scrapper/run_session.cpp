/*
 * Runs a request's blocks by following the links between them, not their order in the list.
 * run_session obtains the browser, prepare_walk indexes the blocks and picks the first, and
 * walk_steps then repeats one cycle: put in the loop's input, look for a cancel, run the command
 * under a time limit, handle its value, choose the next block. ExecutionSession carries the
 * current block, loop stack, results, step count and error from one stage to the next. admit_run
 * comes first, because it settles the id and registers the cancel flag that run_session reads.
 */
#include "scrapper/run_session.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/caught.h"
#include "common/uuid.h"
#include "scrapper/session_registry.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
namespace {

using records::CommandExecution;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The pointer leads into the command's own parameters, so it is good while the command lives and
// that entry stays.
const json::Value* find_param(const CommandExecution& command, const std::string& name) {
  auto it = command.parameters.find(name);
  return it == command.parameters.end() ? nullptr : &it->second;
}

const json::Value* find_member(const json::Value& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A member of another type counts as missing, so malformed flow data falls back to the caller's
// default instead of throwing.
std::optional<std::string> string_member(const json::Value& object, const char* name) {
  const json::Value* member = find_member(object, name);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

bool is_true_member(const json::Value& object, const char* name) {
  const json::Value* member = find_member(object, name);
  return member != nullptr && member->is_boolean() && member->get<bool>();
}

// The parameter that lists the inputs of a loop, and the one that receives a single input for each
// run of the command.
struct MultiInputKeys {
  const char* list;
  const char* item;
};

std::optional<MultiInputKeys> multi_input_keys(const std::string& command_name) {
  if (command_name == "navigate") return MultiInputKeys{"urls", "url"};
  if (command_name == "type_text") return MultiInputKeys{"texts", "text"};
  return std::nullopt;
}

// Null tells substitute_input that the block has no loop yet and that one must be opened.
MultiInputLoop* find_loop(std::vector<MultiInputLoop>& stack, const std::string& block_id) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->block_id == block_id) return &*it;
  }
  return nullptr;
}

// What the walk does after a successful step.
enum class AfterStep { kChooseNext, kEnd, kNextStep };

// Control commands are recognised by name together with a true flag in their value, and that value
// is not stored. A value from other commands, or without the flag, goes to the results.
AfterStep handle_result(ExecutionSession& session, const std::string& command_name,
                        std::optional<json::Value> value, RunReporter& reporter) {
  if (!value) {
    reporter.no_data();
    return AfterStep::kChooseNext;
  }
  if (command_name == "end_execution" && is_true_member(*value, "terminated")) {
    reporter.end_block();
    return AfterStep::kEnd;
  }
  if (command_name == "loop_continue" && is_true_member(*value, "loop_continue")) {
    auto& stack = session.loop_stack;
    if (stack.empty()) {
      reporter.loop_continue_without_loop();
      return AfterStep::kChooseNext;
    }
    MultiInputLoop& top = stack.back();
    // With 3 inputs, index 0 and 1 move on to 1 and 2; at index 2 the test 3 < 3 fails and the
    // loop is finished. A loop without inputs finishes at once.
    if (top.index + 1 < top.inputs.size()) {
      ++top.index;
      session.current_block_id = top.block_id;
      // Reported between the two increments, so the line shows the new input but still the number
      // of the loop_continue step.
      reporter.loop_advance(top);
      ++session.iteration_count;
      return AfterStep::kNextStep;
    }
    // Moved out first, because pop_back destroys what top refers to and the report still needs it.
    MultiInputLoop finished = std::move(top);
    stack.pop_back();
    reporter.loop_completion(finished);
    return AfterStep::kChooseNext;
  }
  reporter.data(std::move(*value));
  return AfterStep::kChooseNext;
}

// Takes the first node that fits, in list order: "true" and "false" need that result, other or
// missing conditions fit both. With a false result and nodes true to A, false to B, A is skipped
// and B returned. An unconditional node therefore hides the ones after it. A last result that is
// not a boolean counts as false.
std::optional<std::string> choose_condition_branch(const ExecutionSession& session,
                                                   const json::Value& nodes,
                                                   RunReporter& reporter) {
  if (session.results.empty()) return std::nullopt;
  const json::Value& last = session.results.back();
  const bool result = last.is_boolean() && last.get<bool>();
  reporter.condition(result, nodes.size());
  for (std::size_t position = 0; position < nodes.size(); ++position) {
    const json::Value& node = nodes[position];
    if (!node.is_object()) continue;
    const std::string condition = string_member(node, "condition").value_or("always");
    const std::optional<std::string> target = string_member(node, "targetId");
    const bool followed = condition == "true"    ? result
                          : condition == "false" ? !result
                                                 : true;
    reporter.next_node(position, condition, target.value_or("unknown"), followed);
    // A fitting node without a target does not end the search; later nodes still get their turn.
    if (followed && target) {
      reporter.condition_taken(condition, *target, result);
      return target;
    }
  }
  reporter.no_matching_path();
  return std::nullopt;
}

// No next block is a normal answer, not an error: the walk then tries the top loop's next input.
// Missing or malformed flow data gives the same answer.
std::optional<std::string> choose_next_block(const ExecutionSession& session,
                                             const json::Value* flow, RunReporter& reporter) {
  if (flow == nullptr || !is_true_member(*flow, "hasNext")) return std::nullopt;
  const json::Value* nodes = find_member(*flow, "nextNodes");
  if (nodes == nullptr || !nodes->is_array()) return std::nullopt;
  const std::string type = block_type(session.current_block_id);
  reporter.block_type(type);
  if (is_condition_type(type)) return choose_condition_branch(session, *nodes, reporter);
  if (nodes->empty()) return std::nullopt;
  // Outside condition blocks the first node alone is followed, whatever condition it carries.
  std::optional<std::string> target = string_member((*nodes)[0], "targetId");
  if (target) reporter.transition(*target);
  return target;
}

// A step without a next block: the top loop's next input, if any, runs its chain again.
// Returns false when the walk ends (older loops below the top are not resumed).
bool continue_after_dead_end(ExecutionSession& session, RunReporter& reporter) {
  auto& stack = session.loop_stack;
  if (!stack.empty()) {
    MultiInputLoop& top = stack.back();
    if (top.index + 1 < top.inputs.size()) {
      ++top.index;
      // Back at the loop's block, substitute_input finds this loop still on the stack and uses the
      // new index.
      session.current_block_id = top.block_id;
      return true;
    }
    stack.pop_back();
  }
  reporter.no_next_block();
  return false;
}

// Aborts the session's requests when the limit passes before disarm().
class Deadline {
 public:
  Deadline(webdriver::Session& driver, std::chrono::milliseconds limit, AbandonFlag& abandoned)
      : driver_(driver), abandoned_(abandoned), timer_([this, limit] { watch(limit); }) {}
  // Covers the way out by exception: destroying a thread that is still joinable would terminate
  // the process.
  ~Deadline() { disarm(); }

  // Can be called twice, since a joined timer is no longer joinable. Once it returns the watcher
  // has ended, so no abort can follow.
  void disarm() {
    {
      // Set under the mutex, so the watcher cannot miss the change between testing done_ and going
      // to sleep.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (timer_.joinable()) timer_.join();
  }

 private:
  void watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wakeups; false comes back only when the limit passed with
    // done_ still unset.
    if (wake_.wait_for(lock, limit, [this] { return done_; })) return;
    // Set before the abort, so the command's thread already finds the flag when its request breaks
    // off.
    abandoned_.store(true);
    driver_.abort_requests();
  }

  webdriver::Session& driver_;
  AbandonFlag& abandoned_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread timer_;  // last: starts once the members above exist
};

// Ends the run's browser session and drops its cancel flag when the run unwinds with an
// exception, so the profile is free for the next run at once.
class EndOnUnwind {
 public:
  // Remembers how many exceptions are in flight now. The destructor compares with that number, so
  // an exception that was already unwinding when the guard was made does not end the session.
  EndOnUnwind(ScrapperExecutor& executor, const std::string& session_id)
      : executor_(executor), session_id_(session_id), uncaught_(std::uncaught_exceptions()) {}
  ~EndOnUnwind() {
    if (std::uncaught_exceptions() > uncaught_) end_session(executor_, session_id_);
  }
  EndOnUnwind(const EndOnUnwind&) = delete;
  EndOnUnwind& operator=(const EndOnUnwind&) = delete;

 private:
  ScrapperExecutor& executor_;
  // A reference, so the id must outlive the guard; run_session declares the session first for that
  // reason.
  const std::string& session_id_;
  int uncaught_;
};

}  // namespace

std::optional<std::string> get_block_id(const CommandExecution& command) {
  const json::Value* id = find_param(command, "__block_id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// Joins the first two parts of an id with an underscore and drops the rest: "text-contains-17"
// gives "text_contains", "click-3" gives "click_3", and an id without a dash comes back unchanged.
std::string block_type(std::string_view block_id) {
  auto first = block_id.find('-');
  if (first == std::string_view::npos) return std::string(block_id);
  auto second = block_id.find('-', first + 1);
  std::string_view head = block_id.substr(0, first);
  std::string_view next = block_id.substr(first + 1, second == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : second - first - 1);
  return fmt::format("{}_{}", head, next);
}

// These names must equal what block_type makes of the ids, or the block is treated as a plain one
// and its result no longer picks the branch.
bool is_condition_type(std::string_view type) {
  return type == "text_contains" || type == "element_visible" || type == "element_exists";
}

// When two commands share an id the later one wins. Commands without an id are left out and cannot
// be reached by a link.
std::unordered_map<std::string, std::size_t> index_blocks(
    const std::vector<CommandExecution>& commands) {
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t position = 0; position < commands.size(); ++position) {
    if (auto id = get_block_id(commands[position])) index.insert_or_assign(*id, position);
  }
  return index;
}

// The start is the first command whose path is missing, not a string or empty. Nullopt means that
// the list is empty or that each command has a path.
std::optional<std::size_t> find_start_command(const std::vector<CommandExecution>& commands) {
  for (std::size_t position = 0; position < commands.size(); ++position) {
    const json::Value* path = find_param(commands[position], "__execution_path");
    if (path == nullptr || !path->is_string() || path->get_ref<const std::string&>().empty()) {
      return position;
    }
  }
  return std::nullopt;
}

// Opens a loop on the first visit to a block and reuses it on later ones. With urls ["a", "b"],
// the first visit runs with url "a"; after a loop_continue the same block runs with "b". Nullopt
// means that the command runs as it was sent.
std::optional<CommandExecution> substitute_input(ExecutionSession& session,
                                                 const CommandExecution& command) {
  auto keys = multi_input_keys(command.command_name);
  if (!keys) return std::nullopt;
  const json::Value* list = find_param(command, keys->list);
  if (list == nullptr || !list->is_array() || list->empty()) return std::nullopt;

  MultiInputLoop* loop = find_loop(session.loop_stack, session.current_block_id);
  if (loop == nullptr) {
    MultiInputLoop fresh;
    fresh.block_id = session.current_block_id;
    fresh.command_name = command.command_name;
    // Elements that are not strings are skipped, so the loop can have fewer inputs than the list,
    // or none.
    for (const auto& element : *list) {
      if (element.is_string()) fresh.inputs.push_back(element.get<std::string>());
    }
    session.loop_stack.push_back(std::move(fresh));
    loop = &session.loop_stack.back();
  }

  std::string input;
  // Without a usable input the command's own single parameter serves, and failing that an empty
  // text.
  if (loop->index < loop->inputs.size()) {
    input = loop->inputs[loop->index];
  } else if (const json::Value* own = find_param(command, keys->item);
             own != nullptr && own->is_string()) {
    input = own->get<std::string>();
  }
  // The request's command stays as it was, because a later visit needs its full list again.
  CommandExecution copy = command;
  copy.parameters.insert_or_assign(keys->item, json::Value(std::move(input)));
  return copy;
}

// Falls back to 1 when the count is missing, not an integer or above the signed 64-bit maximum;
// negative integers pass through.
std::int64_t execution_count(const CommandExecution& command) {
  const json::Value* count = find_param(command, "__execution_count");
  if (count == nullptr) return 1;
  if (count->is_number_integer() && !count->is_number_unsigned()) return count->get<std::int64_t>();
  if (count->is_number_unsigned()) {
    auto value = count->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(value);
  }
  return 1;
}

// Must run before walk_steps, which finds its blocks through the index and the current id set
// here.
bool prepare_walk(ExecutionSession& session, const std::vector<CommandExecution>& commands) {
  session.block_index = index_blocks(commands);
  auto start = find_start_command(commands);
  if (!start) return false;
  session.current_block_id = get_block_id(commands[*start]).value_or("");
  session.iteration_count = 0;
  return true;
}

// An unknown block id, an end block or a dead end returns with session.error unset, which later
// reads as success. A cancel, a failed command or the iteration limit sets it.
void walk_steps(ExecutionSession& session, const std::vector<CommandExecution>& commands,
                RunReporter& reporter, const CommandRunner& run) {
  while (session.iteration_count < kIterationLimit) {
    auto found = session.block_index.find(session.current_block_id);
    if (found == session.block_index.end()) {
      reporter.no_more_blocks();
      return;
    }
    const CommandExecution& command = commands[found->second];
    // Done before step_start, so the step's report already shows the loop that this block opens.
    std::optional<CommandExecution> substituted = substitute_input(session, command);
    const CommandExecution& effective = substituted ? *substituted : command;

    // Read once per step: a running command is never interrupted by a cancellation.
    if (session.cancel_flag && session.cancel_flag->load(std::memory_order_relaxed)) {
      reporter.cancellation(command.command_name);
      session.error = "Execution cancelled by user";
      return;
    }

    const auto step_started = Clock::now();
    const StepReport step{get_block_id(command).value_or(session.current_block_id),
                          command.command_name, execution_count(command)};
    const json::Value* flow = find_param(command, "__flow_control");
    reporter.step_start(step);

    CommandOutcome outcome = run(effective);
    if (!outcome) {
      reporter.step_failure(step, outcome.error(), seconds_since(step_started));
      session.error = outcome.error();
      return;
    }
    // Comes before handle_result, which may raise the step count that this report reads.
    reporter.step_success(step, seconds_since(step_started));

    switch (handle_result(session, command.command_name, std::move(*outcome), reporter)) {
      case AfterStep::kEnd:
        return;
      case AfterStep::kNextStep:
        // Continues the while loop: handle_result has already set the next block and raised the
        // count.
        continue;
      case AfterStep::kChooseNext:
        break;
    }
    if (auto next = choose_next_block(session, flow, reporter)) {
      session.current_block_id = std::move(*next);
      ++session.iteration_count;
      continue;
    }
    if (!continue_after_dead_end(session, reporter)) return;
  }
  // Reached only when the loop condition fails, since the other ways out return directly.
  session.error = "Execution stopped: Maximum iteration limit reached (possible infinite loop)";
}

// Runs the command on the calling thread while a Deadline watches the clock on another. When the
// limit passes, the watcher aborts the driver's requests so that a blocked command can come back.
CommandOutcome run_with_time_limit(const ScrapperExecutor& executor, webdriver::Session& driver,
                                   const CommandExecution& command,
                                   std::chrono::milliseconds limit, RunFiles* run_files) {
  AbandonFlag abandoned{false};
  CommandOutcome outcome = make_error("");
  {
    Deadline deadline(driver, limit, abandoned);
    outcome = execute_command(executor, driver, command, &abandoned, run_files);
    // Joins the timer, so the flag read below is final. If the limit passed at the last moment,
    // the command's own outcome is dropped for the timeout error.
    deadline.disarm();
  }
  if (!abandoned.load()) return outcome;
  // The session is ended right after this failure; let its holders use it until then.
  driver.resume_requests();
  return make_error(fmt::format("Command '{}' timed out after 30 minutes", command.command_name));
}

// Registers the flag before the run starts, so a cancel that arrives while the run is still queued
// finds it.
AdmittedRun admit_run(ScrapperExecutor& executor, records::ScrapperRequest request) {
  if (!request.session_id) request.session_id = new_uuid_v4();
  // The id is read here, before the request is moved into the result.
  CancelFlag flag = register_cancel_flag(executor, *request.session_id);
  return AdmittedRun{std::move(request), std::move(flag)};
}

records::ScrapperResponse run_session(ScrapperExecutor& executor, AdmittedRun admitted,
                                      app::AppHandle* app, const RunOptions& options) {
  records::ScrapperRequest& request = admitted.request;
  ExecutionSession session;
  session.session_id = request.session_id.value_or("");
  session.started_at = Clock::now();
  const std::size_t command_count = request.commands.size();
  // At least 1, so the progress percentage of an empty request does not divide by zero.
  session.total_commands = std::max<std::uint64_t>(command_count, 1);
  session.cancel_flag = std::move(admitted.cancel_flag);

  const EndOnUnwind end_on_unwind(executor, session.session_id);
  RunReporter reporter(app, session);
  reporter.session_start(command_count);

  // Cancelled while it waited for a worker or for the browser: no browser; the walk's first
  // step sees the flag and ends the run as cancelled before any command runs.
  if (!session.cancel_flag->load(std::memory_order_relaxed)) {
    // While another run's browser is on the profile the run waits and says so, naming the
    // block it will start from.
    const auto start = find_start_command(request.commands);
    const std::string first_command = start ? request.commands[*start].command_name : "";
    const ProfileWait wait{session.cancel_flag, options.command_time_limit,
                           [&] { reporter.browser_wait(first_command); }};
    auto driver = get_or_create_driver(executor, session.session_id, request.browser_config,
                                       options.services, wait);
    // A wait ended by a cancel is not a browser failure: the run goes on without a driver, and the
    // walk reports the cancellation.
    if (!driver && driver.error() != kWaitCancelled) {
      reporter.browser_failure(driver.error());
      end_session(executor, session.session_id);
      return browser_failure_response(session.session_id, driver.error());
    }
    if (driver) {
      session.driver = std::move(*driver);
      reporter.browser_ready();
    }
  }

  // Without a start block the browser session and the cancel flag stay registered: the page
  // closes the session, and a later run under the id replaces the flag.
  if (!prepare_walk(session, request.commands)) return no_start_response(session.session_id);

  const CommandRunner run = [&](const CommandExecution& command) -> CommandOutcome {
    // Keeps an empty driver from being used; walk_steps normally stops at the set cancel flag
    // before it gets here.
    if (!session.driver) return make_error("Execution cancelled by user");
    // A command that throws (no memory for what the browser sent) fails its step with the
    // exception's text, like any other failure.
    return result_of([&] {
      return run_with_time_limit(executor, *session.driver, command, options.command_time_limit,
                                 &session.run_files);
    });
  };
  walk_steps(session, request.commands, reporter, run);
  // Ends the browser session before the time is taken, so the reported duration includes the
  // closing.
  end_session(executor, session.session_id);
  const double seconds = seconds_since(session.started_at);
  reporter.walk_end(seconds);
  return walk_response(session, command_count, seconds);
}

// Admits and runs in one call, for callers that do not need the session id or the cancel flag
// before the run starts.
records::ScrapperResponse run_session(ScrapperExecutor& executor,
                                      records::ScrapperRequest request, app::AppHandle* app,
                                      const RunOptions& options) {
  return run_session(executor, admit_run(executor, std::move(request)), app, options);
}

}  // namespace gleanary::scrapper

/*
 * Drives commands through `dispatch_command` against a newly set-up database and checks their
 * answers, error texts and timing. `send` dispatches and collects answers in a shared `Replies`;
 * `call` adds a bounded wait for the first one. The fixture keeps the replies of each handled
 * request, and TearDown shuts the runtime down before checking that each has exactly one answer.
 * The later tests block the run workers on purpose to show what must still work meanwhile.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/app_handle.h"
#include "app/dispatch_table.h"
#include "app/runtime.h"
#include "db/setup.h"
#include "json/value.h"
#include "scrapper/executor.h"
#include "support/temp_home.h"

namespace gleanary::app {
namespace {

using namespace std::chrono_literals;
using json::Value;

// Generous bound so a lost reply fails the test instead of hanging it.
constexpr auto kPatience = 30s;

class RecordingAppHandle : public AppHandle {
 public:
  // These tests need no data directory from the handle, so asking for one is an error; emitted
  // events are dropped.
  Result<std::filesystem::path> app_data_dir() const override { return make_error("unused"); }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

// Every answer one request received.
struct Replies {
  // Guards `answers`, which a worker thread may fill while the test waits. The answers are a list
  // so that a second one shows up in TearDown's count instead of replacing the first.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Result<std::string>> answers;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes the output of the database set-up, keeping it out of the test log.
    std::ostringstream quiet;
    db::DatabaseSetupOptions setup;
    setup.out = &quiet;
    setup.err = &quiet;
    auto pool = db::init_database(setup);
    ASSERT_TRUE(pool.ok()) << pool.error();
    state_ = AppState{scrapper::ScrapperExecutor::create(), *pool,
                      std::make_shared<RecordingAppHandle>(), std::make_shared<TaskRuntime>()};
  }

  // After every task has ended, each handled request must have been answered exactly once.
  void TearDown() override {
    // The runtime is null when SetUp failed before building the state. Shutting down first
    // matters: a late second answer would be missed if the counts were read while tasks still ran.
    if (state_.runtime) state_.runtime->shutdown();
    for (const auto& replies : all_) EXPECT_EQ(replies->answers.size(), 1u);
  }

  // Dispatches and waits for the one answer. Fails the test when the name is not handled.
  Result<std::string> call(const std::string& name, std::optional<Value> args) {
    auto replies = send(name, std::move(args));
    // The texts in angle brackets match no expected error, so a test comparing texts fails with
    // the cause in view.
    if (!replies) return make_error("<not handled>");
    std::unique_lock lock(replies->mutex);
    // The condition is tested before sleeping, so an answer given during dispatch is picked up at
    // once.
    if (!replies->arrived.wait_for(lock, kPatience, [&] { return !replies->answers.empty(); })) {
      return make_error("<no answer>");
    }
    // Returns a copy and leaves the list as it is, because TearDown still counts it.
    return replies->answers.front();
  }

  // Takes the arguments as JSON text. Passing std::nullopt selects the other overload, which is
  // how a body of raw bytes is expressed.
  Result<std::string> call(const std::string& name, const char* args) {
    return call(name, Value::parse(args));
  }

  // Dispatches without waiting; null when the name was not handled.
  std::shared_ptr<Replies> send(const std::string& name, std::optional<Value> args) {
    auto replies = std::make_shared<Replies>();
    // The callback holds its own reference to the replies, so an answer that comes after `call`
    // gave up still has somewhere to go.
    bool handled = dispatch_command(state_, name, std::move(args),
                                    [replies](Result<std::string> answer) {
                                      std::lock_guard lock(replies->mutex);
                                      replies->answers.push_back(std::move(answer));
                                      replies->arrived.notify_all();
                                    });
    if (!handled) {
      EXPECT_TRUE(replies->answers.empty()) << name << " answered although not handled";
      return nullptr;
    }
    // Only handled requests are kept, since a name that is not handled must get no answer at all.
    all_.push_back(replies);
    return replies;
  }

  // A success is marked and shown with its value, so a comparison with an expected error fails
  // readably.
  static std::string error_of(const Result<std::string>& answer) {
    return answer.ok() ? "<ok> " + answer.value() : answer.error();
  }

  testing::TempHome home_;
  AppState state_;
  std::vector<std::shared_ptr<Replies>> all_;
};

// Needs no fixture, as it only reads the table.
TEST(DispatchTable, HoldsExactlyTheCommandsOfThePageWithTheirModes) {
  const std::set<std::string> sync = {"greet", "get_available_commands",
                                      "cancel_scrapper_execution", "stop_chromedriver"};
  const std::vector<std::string> names = {
      "greet", "get_available_commands", "cancel_scrapper_execution", "stop_chromedriver",
      "open_templates_url", "start_chromedriver_service", "stop_chromedriver_service",
      "get_chromedriver_service_url", "get_chromedriver_status", "ensure_chromedriver_running",
      "detect_chrome_installation", "check_chromedriver_needs_update",
      "get_chromedriver_installation_info", "get_chromedriver_installation_path",
      "download_chromedriver_for_chrome", "get_chrome_info", "debug_app_data_paths",
      "execute_scrapper_commands", "close_scrapper_session", "open_browser_session",
      "clear_browser_session", "get_browser_session_info", "create_workspace",
      "get_all_workspaces", "get_workspace", "update_workspace", "delete_workspace",
      "create_project", "get_all_projects", "get_project", "update_project", "delete_project",
      "move_project", "get_projects_by_workspace", "get_standalone_projects",
      "get_project_with_details", "save_project_canvas", "export_project", "import_project",
      "create_run_record", "update_run_record", "get_project_run_history",
      "store_run_scraped_data", "get_run_scraped_data", "create_test_run_records"};
  // Equal sizes, together with the lookup of each distinct name below, prove that the table holds
  // nothing else.
  ASSERT_EQ(command_table().size(), names.size());
  for (const auto& name : names) {
    const CommandEntry* entry = find_command(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->name, name);
    // Comparing two booleans catches both mistakes: a listed command that is not synchronous and
    // an unlisted one that is.
    EXPECT_EQ(entry->mode == CommandMode::kSync, sync.count(name) == 1) << name;
    EXPECT_EQ(entry->mode == CommandMode::kRun, name == "execute_scrapper_commands") << name;
  }
}

TEST_F(DispatchTest, NameThatDiffersInAnyWayIsNotHandledAndNotAnswered) {
  // Covers case, blanks at either end, names cut short, the empty name, and one that is a byte
  // longer than the longest names in the table. The last has a zero byte after "greet", so
  // comparing as C strings would wrongly match it.
  const std::vector<std::string> names = {
      "Greet", "greet ", " greet", "get_project_", "get_projec", "GET_PROJECT", "gree", "",
      "get_chromedriver_installation_pathX",  // 35 bytes
      std::string("greet\0", 6)};
  for (const auto& name : names) {
    EXPECT_EQ(send(name, Value::object()), nullptr) << '"' << name << '"';
  }
  // The name is quoted unchanged: its own trailing blank and the separator give two spaces.
  EXPECT_EQ(not_found_text("greet "), "Command greet  not found");
}

TEST_F(DispatchTest, MissingRequiredKeyIsWrappedInTheInvalidArgsText) {
  // The outer text names the key and command, and the inner one repeats both with the reason.
  const std::string missing_id =
      "invalid args `id` for command `get_project`: command get_project missing required key id";
  EXPECT_EQ(error_of(call("get_project", "{}")), missing_id);
  // A key no argument uses is ignored; a body that is not an object has no keys.
  EXPECT_EQ(error_of(call("get_project", R"({"project_id":"p1"})")), missing_id);
  EXPECT_EQ(error_of(call("get_project", "[\"p1\"]")), missing_id);
  // Keys must match exactly, so `session_id` does not stand in for `sessionId`.
  EXPECT_EQ(error_of(call("cancel_scrapper_execution", "{\"session_id\":\"s\"}")),
            "invalid args `sessionId` for command `cancel_scrapper_execution`: command "
            "cancel_scrapper_execution missing required key sessionId");
}

TEST_F(DispatchTest, ByteBodyFailsTheFirstPageArgumentButNotACommandWithoutArguments) {
  // The command fails on its first argument, before any key is looked up.
  EXPECT_EQ(error_of(call("get_project", std::nullopt)),
            "invalid args `id` for command `get_project`: command get_project expected a value "
            "for key id but the IPC call used a bytes payload");
  EXPECT_EQ(error_of(call("greet", std::nullopt)),
            "invalid args `name` for command `greet`: command greet expected a value for key "
            "name but the IPC call used a bytes payload");
  // A command that takes no arguments never looks at the body, so it succeeds; the new database
  // has no projects yet.
  auto projects = call("get_all_projects", std::nullopt);
  ASSERT_TRUE(projects.ok()) << projects.error();
  EXPECT_EQ(*projects, "[]");
}

// A complete, well-typed set of arguments. Tests change one part of it, so that the error they see
// comes from that part. No run "r1" is ever created; a test that needs a real run replaces the id.
const char* const kRunUpdate = R"({"runId":"r1","status":"success","duration":3,
  "recordsExtracted":7,"outputFiles":[],"metadata":{"blocks_used":1,"connections_used":0}})";

// Replaces the key or adds it: "duration" overwrites the 3, while "errorMessage" is new.
Value run_update(const std::string& key, const Value& value) {
  Value args = Value::parse(kRunUpdate);
  args[key] = value;
  return args;
}

TEST_F(DispatchTest, ValueOfTheWrongKindNamesItsKeyAndTheDecodingText) {
  struct Case {
    std::string command;
    Value args;
    std::string expected;
  };
  // The number 9223372036854775808 is 2^63, one more than an i64 can hold. It is an integer of the
  // wrong size, hence "invalid value", whereas 12.5 is the wrong kind and gives "invalid type".
  // Faults inside a nested value, such as a missing `size`, are still reported under the
  // argument's own key.
  const std::vector<Case> cases = {
      {"update_run_record", run_update("duration", 12.5),
       "invalid args `duration` for command `update_run_record`: invalid type: floating point "
       "`12.5`, expected i64"},
      {"update_run_record", run_update("recordsExtracted", 9223372036854775808ull),
       "invalid args `recordsExtracted` for command `update_run_record`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"update_run_record", run_update("errorMessage", 5),
       "invalid args `errorMessage` for command `update_run_record`: invalid type: integer `5`, "
       "expected a string"},
      {"update_run_record", run_update("outputFiles", Value::parse(R"([{"file_type":"json"}])")),
       "invalid args `outputFiles` for command `update_run_record`: missing field `size`"},
      {"delete_workspace", Value::parse(R"({"id":"w1","deleteProjects":"true"})"),
       "invalid args `deleteProjects` for command `delete_workspace`: invalid type: string "
       "\"true\", expected a boolean"},
      {"get_project", Value::parse(R"({"id":null})"),
       "invalid args `id` for command `get_project`: invalid type: null, expected a string"},
      {"create_project", Value::parse(R"({"request":{"description":"d"}})"),
       "invalid args `request` for command `create_project`: missing field `name`"},
      {"save_project_canvas", Value::parse(R"({"projectId":"p","blocks":{},"connections":[]})"),
       "invalid args `blocks` for command `save_project_canvas`: invalid type: map, expected a "
       "sequence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.command, c.args)), c.expected) << c.args.dump();
  }
}

TEST_F(DispatchTest, OnlyTheFirstFailingArgumentInTableOrderIsReported) {
  // Three faults at once: `duration` is a fraction, `status` is absent and `metadata` is a string.
  // Only `status` is reported, so it is decoded before the other two, and the order in which the
  // test made the faults plays no part.
  Value args = run_update("duration", 12.5);
  args.erase("status");
  args["metadata"] = "bad";
  EXPECT_EQ(error_of(call("update_run_record", args)),
            "invalid args `status` for command `update_run_record`: command update_run_record "
            "missing required key status");
}

TEST_F(DispatchTest, RejectedArgumentsLeaveTheRunRecordUnchanged) {
  // The records are made through the dispatcher too, so their ids come from the answers.
  auto project = call("create_project", R"({"request":{"name":"P","color":"blue"}})");
  ASSERT_TRUE(project.ok()) << project.error();
  std::string project_id = Value::parse(*project)["id"];
  // The outer key is the command's argument name; the fields inside `request` are spelled with
  // underscores.
  auto run = call("create_run_record",
                  Value{{"request", {{"project_id", project_id}, {"trigger_type", "manual"}}}});
  ASSERT_TRUE(run.ok()) << run.error();
  std::string run_id = Value::parse(*run)["id"];

  // Apart from `duration` this update is valid and carries the status "success". Had any of it
  // been stored before the failure, the history below would show it.
  Value rejected = run_update("duration", 12.5);
  rejected["runId"] = run_id;
  EXPECT_FALSE(call("update_run_record", rejected).ok());
  // Here the fault is in the optional argument, which must stop the update just the same.
  Value refused_message = run_update("errorMessage", 5);
  refused_message["runId"] = run_id;
  EXPECT_FALSE(call("update_run_record", refused_message).ok());

  auto history = call("get_project_run_history", Value{{"projectId", project_id}});
  ASSERT_TRUE(history.ok()) << history.error();
  Value records = Value::parse(*history);
  ASSERT_EQ(records.size(), 1u);
  // A new run starts as "running" with duration 0, so these values mean neither update touched it.
  EXPECT_EQ(records[0]["status"], "running");
  EXPECT_EQ(records[0]["duration"], 0);

  // Absent and null errorMessage both mean none.
  Value absent = run_update("status", "success");
  absent["runId"] = run_id;
  auto stored = call("update_run_record", absent);
  ASSERT_TRUE(stored.ok()) << stored.error();
  // A command with nothing to return answers with the JSON text null.
  EXPECT_EQ(*stored, "null");
  Value with_null = absent;
  with_null["errorMessage"] = nullptr;
  EXPECT_TRUE(call("update_run_record", with_null).ok());
  // Read again after both updates: the values that were refused with a bad neighbour are now
  // stored.
  records = Value::parse(*call("get_project_run_history", Value{{"projectId", project_id}}));
  EXPECT_EQ(records[0]["status"], "success");
  EXPECT_EQ(records[0]["duration"], 3);
  EXPECT_TRUE(records[0]["error_message"].is_null());
}

TEST_F(DispatchTest, SynchronousCommandIsAnsweredBeforeDispatchReturns) {
  auto replies = send("greet", Value{{"name", "Ann"}});
  ASSERT_NE(replies, nullptr);
  // Read without waiting or locking, because the answer must already be there when `send` returns.
  ASSERT_EQ(replies->answers.size(), 1u);
  ASSERT_TRUE(replies->answers[0].ok());
  // The answer is JSON text, so the greeting arrives quoted and has to be parsed first.
  Value text = Value::parse(replies->answers[0].value());
  ASSERT_TRUE(text.is_string());
  EXPECT_NE(text.get<std::string>().find("Ann"), std::string::npos);
}

TEST_F(DispatchTest, AvailableCommandsAnswerTheWholeCatalogueKeyedByName) {
  auto answer = call("get_available_commands", R"({"ignored":1})");
  ASSERT_TRUE(answer.ok()) << answer.error();
  Value catalogue = Value::parse(*answer);
  ASSERT_TRUE(catalogue.is_object());
  // This catalogue lists browser commands such as `scroll` and `go_back`, not the names in the
  // dispatch table.
  EXPECT_EQ(catalogue.size(), 24u);
  for (const auto& [name, definition] : catalogue.items()) EXPECT_EQ(definition["name"], name);
  // A command without parameters has an empty list, not null or a missing key.
  EXPECT_EQ(catalogue["go_back"]["parameters"], Value::array());
  // Searched by name, so the order of the parameters may change without failing the test.
  const Value* direction = nullptr;
  for (const auto& parameter : catalogue["scroll"]["parameters"]) {
    if (parameter["name"] == "direction") direction = &parameter;
  }
  ASSERT_NE(direction, nullptr);
  // Being required does not rule out a default: `direction` has both.
  EXPECT_EQ((*direction)["required"], true);
  EXPECT_EQ((*direction)["default_value"], "down");
}

TEST_F(DispatchTest, CancelSetsTheFlagOfARunningSessionAndRefusesAnUnknownOne) {
  EXPECT_EQ(error_of(call("cancel_scrapper_execution", R"({"sessionId":"abc"})")),
            "Session not found: abc");
  // Registering the flag is enough to make "run-1" a known session; no browser or run is started.
  auto flag = scrapper::register_cancel_flag(*state_.executor, "run-1");
  auto answer = call("cancel_scrapper_execution", R"({"sessionId":"run-1"})");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "null");
  // The test holds the same flag, so this shows that cancelling reached the session and did not
  // just answer.
  EXPECT_TRUE(flag->load());
}

TEST_F(DispatchTest, DatabaseCommandIsAnsweredWhileRunsHoldEveryRunWorker) {
  std::promise<void> release;
  // Each blocked run holds a copy of the shared future, and one set_value lets them all go.
  std::shared_future<void> released = release.get_future().share();
  // The two extra runs leave some waiting in the queue even when each worker is taken. If database
  // commands shared those workers, the call below would end in "<no answer>".
  for (std::size_t i = 0; i < TaskRuntime::default_workers() + 2; ++i) {
    ASSERT_TRUE(state_.runtime->spawn_run([released] { released.wait(); }));
  }
  auto answer = call("get_all_workspaces", "{}");
  // The answer has come by now or the wait has run out. The runs must be let go so that TearDown's
  // shutdown can finish.
  release.set_value();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "[]");
}

TEST_F(DispatchTest, ARunWaitingForAWorkerCanBeCancelledAndEndsWithoutABrowser) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Exactly as many as there are workers, so the next run has to queue.
  for (std::size_t i = 0; i < TaskRuntime::default_workers(); ++i) {
    ASSERT_TRUE(state_.runtime->spawn_run([released] { released.wait(); }));
  }
  // The request is well formed, so it gets past decoding and waits for a worker; a malformed one
  // would be answered at once.
  const Value request = {
      {"session_id", "queued"},
      {"browser_config", {{"headless", true}}},
      {"commands",
       {{{"command_name", "navigate"},
         {"parameters", {{"__block_id", "navigate-1"}, {"url", "http://127.0.0.1:9/"}}}}}}};
  // `call` would wait here for an answer that cannot come until the workers are released.
  auto run = send("execute_scrapper_commands", Value{{"request", request}});
  ASSERT_NE(run, nullptr);

  // Cancelling succeeds although the run has not begun, so its session must be known as soon as
  // dispatch returns.
  auto cancelled = call("cancel_scrapper_execution", R"({"sessionId":"queued"})");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_TRUE(run->answers.empty()) << "the run did not wait for a worker";
  // A worker can now pick up the queued run, which finds itself cancelled.
  release.set_value();

  std::unique_lock lock(run->mutex);
  ASSERT_TRUE(run->arrived.wait_for(lock, kPatience, [&] { return !run->answers.empty(); }));
  // A cancelled run is still a successful answer; the outcome is in the response, with `success`
  // false and a message.
  ASSERT_TRUE(run->answers[0].ok()) << run->answers[0].error();
  const Value response = Value::parse(run->answers[0].value());
  EXPECT_EQ(response["success"], false) << response.dump();
  EXPECT_EQ(response["message"], "Execution cancelled by user") << response.dump();
  EXPECT_EQ(response["session_id"], "queued");
}

TEST_F(DispatchTest, ARunWhoseArgumentsDoNotDecodeIsAnsweredAtOnce) {
  auto replies = send("execute_scrapper_commands", Value{{"request", {{"commands", 1}}}});
  ASSERT_NE(replies, nullptr);
  // The arguments are decoded before the run is queued, so the error is there when dispatch
  // returns, even though this command normally runs on a worker.
  ASSERT_EQ(replies->answers.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // decoder's own wording open.
  EXPECT_EQ(error_of(replies->answers[0]).rfind("invalid args `request` for command "
                                                "`execute_scrapper_commands`: ", 0),
            0u)
      << error_of(replies->answers[0]);
}

}  // namespace
}  // namespace gleanary::app

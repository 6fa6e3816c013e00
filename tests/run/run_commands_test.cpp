// Whole runs through the headless harness: real ChromeDriver and headless Chromium on loopback
// fixture pages, in a temporary HOME. Each test is one harness process whose script ends by
// stopping the ChromeDriver service.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/invoke_session.h"
#include "scrapper/profile_hold.h"
#include "support/browser_processes.h"
#include "support/files.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace gleanary::run_test {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

using gleanary::testing::read_file;

// Builds the flow-control object of a block from (target, condition) pairs, keeping their order.
// With no pairs, hasNext is false and nextNodes is an empty array, which is how the last block of
// a path is written.
Json flow_to(const std::vector<std::pair<std::string, std::string>>& nodes) {
  Json list = Json::array();
  for (const auto& [target, condition] : nodes) {
    list.push_back({{"targetId", target}, {"condition", condition}});
  }
  return {{"hasNext", !nodes.empty()}, {"nextNodes", list}};
}

// One compiled block as the page sends it.
Json block(const std::string& name, const std::string& id, Json params,
                  const std::vector<std::pair<std::string, std::string>>& next = {},
                  bool start = false) {
  // params came in by value, so these bookkeeping keys go into this block's own copy and a params
  // object that a test reuses stays as it was.
  params["__block_id"] = id;
  params["__execution_count"] = 1;
  // Only this text depends on the start flag. A later block gets a fixed path such as "start ->
  // sleep-2", whatever blocks really lead to it.
  params["__execution_path"] = start ? "" : "start -> " + id;
  params["__flow_control"] = flow_to(next);
  return {{"command_name", name}, {"parameters", params}, {"id", id}};
}

// Each test gets a fresh fixture with its own home, page server and event list. A test builds
// script lines with execute_line or page_run, hands them to run, then reads the answers through
// reply or response_of and the progress through events_ or statuses_of. Only run fills events_, so
// both are empty of meaning before it.
class RunThroughHarness : public ::testing::Test {
 protected:
  // Browsers orphaned by the harness come back here to be reaped.
  void SetUp() override { profile_ = testing::prepare_run_home(home_); }

  void TearDown() override {
    // The background Delete Session of each run has had its time: nothing may be left.
    std::vector<pid_t> left = testing::processes_with_arg(profile_);
    // An expectation and not an assertion, because the killing and reaping below must still happen
    // after a failure.
    EXPECT_TRUE(left.empty()) << left.size() << " browser processes left behind";
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    // Waits at most 100 x 50 ms = 5 s for the killed browsers to vanish. Each round reaps the
    // children that have exited, since a dead child remains as a zombie until its parent waits for
    // it. WNOHANG keeps the inner loop from blocking on a child that is still alive.
    for (int i = 0; i < 100 && !testing::processes_with_arg(profile_).empty(); ++i) {
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Collects children that exited after the last round, so that they are not carried into the
    // next test of this process.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // Makes one harness line: the command name, a space, then the arguments as JSON under the single
  // key "request". dump() without an indent writes no line breaks, so the whole command stays one
  // script line.
  std::string execute_line(const std::string& session_id, const Json& commands,
                           std::uint64_t timeout = 3) {
    Json request = {{"commands", commands},
                           {"session_id", session_id},
                           {"browser_config", {{"headless", true}, {"timeout", timeout}}}};
    return "execute_scrapper_commands " + Json{{"request", request}}.dump();
  }

  // The script, then a pause for the background Delete Session, then the driver's stop.
  db::test::SessionOutput run(std::vector<std::string> lines,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
    // lines is a copy, so the caller's script does not grow. The stop command has a reply of its
    // own, which is why a script of three commands yields four replies.
    lines.push_back("wait 1500");
    lines.push_back("stop_chromedriver_service");
    auto output = db::test::run_invoke(home_.path(), lines, limit);
    for (const auto& line : output.other_lines) {
      // rfind with position 0 tests for a prefix only. The prefix is 24 characters long with both
      // spaces counted, so substr(24) begins at the event's JSON.
      if (line.rfind("EVENT scrapper-progress ", 0) == 0) {
        // Events are added to those of earlier runs. A test that calls run twice and then counts
        // or indexes events has to clear events_ in between.
        events_.push_back(Json::parse(line.substr(24)));
      }
    }
    return output;
  }

  // Finds the nth reply to a command, counting from 0. The pointer looks into output, so output
  // must outlive it. A miss is recorded with ADD_FAILURE, which does not end the test, and gives
  // null; callers therefore assert on the pointer before they follow it.
  const db::test::Reply* reply(const db::test::SessionOutput& output, const std::string& command,
                               std::size_t nth = 0) {
    std::size_t seen = 0;
    for (const auto& r : output.replies) {
      // seen++ is reached only when the command matches, so replies to other commands do not use
      // up the count.
      if (r.command == command && seen++ == nth) return &r;
    }
    ADD_FAILURE() << "no reply " << nth << " of " << command;
    return nullptr;
  }

  std::string log_text() { return read_file(home_.log_file()); }

  // A run that reads the item of page `n`, after `seconds` of sleep when asked.
  std::string page_run(const std::string& session_id, int n, int seconds = 0) {
    const std::string page = "/p" + std::to_string(n);
    return execute_line(
        session_id,
        Json::array({block("navigate", "navigate-1", {{"url", pages_.url(page)}},
                           {{"sleep-2", "always"}}, true),
                     block("sleep", "sleep-2", {{"duration", seconds}}, {{"extract-text-3", "always"}}),
                     block("extract_text", "extract-text-3", {{"selector", "#item"}})}));
  }

  // The answer of the run under `session_id`; null when there is none.
  Json response_of(const db::test::SessionOutput& output, const std::string& session_id) {
    for (const auto& r : output.replies) {
      if (r.command != "execute_scrapper_commands" || !r.ok) continue;
      Json response = r.json();
      if (response["session_id"] == session_id) return response;
    }
    ADD_FAILURE() << "no answer for " << session_id;
    return nullptr;
  }

  // Events of runs that overlap are mixed in events_; this picks out one session and keeps its
  // events in their order of arrival.
  std::vector<std::string> statuses_of(const std::string& session_id) {
    std::vector<std::string> statuses;
    for (const auto& event : events_) {
      if (event["session_id"] == session_id) statuses.push_back(event["status"]);
    }
    return statuses;
  }

  static bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  testing::TempHome home_;
  std::string profile_;
  std::vector<Json> events_;
  // Serves every path with status 200 and a page named after the text behind the last 'p': "/p2"
  // gives "Page 2". For a path without a 'p', npos + 1 wraps to 0 and the whole target becomes the
  // name, so a stray browser request is answered too.
  testing::LoopbackServer pages_{[](const testing::HttpRequest& r) {
    const std::string n = r.target.substr(r.target.find_last_of('p') + 1);
    return testing::HttpResponse{
        200, "text/html; charset=utf-8",
        "<html><head><title>Page " + n + "</title></head><body><div id='item'>Page " + n +
            "</div></body></html>"};
  }};
};

// Three URLs send navigate, element_exists and loop_continue round three times, and text_contains
// runs once after the loop: 3 x 3 + 1 = 10 steps. Both outcomes of element_exists lead to
// loop_continue, so a missing element would not break the loop but would show up as false in the
// data.
TEST_F(RunThroughHarness, AUrlLoopWithLoopContinueGathersOneBooleanPerResult) {
  Json commands = Json::array({
      block("navigate", "navigate-1",
            {{"url", ""}, {"urls", {pages_.url("/p1"), pages_.url("/p2"), pages_.url("/p3")}}},
            {{"element-exists-2", "always"}}, true),
      block("element_exists", "element-exists-2", {{"selector", "#item"}},
            {{"loop-continue-3", "true"}, {"loop-continue-3", "false"}}),
      block("loop_continue", "loop-continue-3", Json::object(),
            {{"text-contains-4", "always"}}),
      block("text_contains", "text-contains-4", {{"text", "Page 3"}}),
  });
  const std::string close = "close_scrapper_session {\"sessionId\":\"run-loop\"}";
  auto output = run({execute_line("run-loop", commands), close});
  const auto* answer = reply(output, "execute_scrapper_commands");
  ASSERT_TRUE(answer && answer->ok);
  Json response = answer->json();
  EXPECT_EQ(response["success"], true) << response.dump();
  EXPECT_EQ(response["session_id"], "run-loop");
  // Three booleans from element_exists and one from text_contains; navigate and loop_continue add
  // nothing. The last true also shows that the browser is still on /p3 when the loop has ended.
  EXPECT_EQ(response["data"]["extracted_data"], Json::parse("[true,true,true,true]"));
  // The answer counts the four blocks once each, while executed_commands in the last event counts
  // all ten steps.
  EXPECT_EQ(response["data"]["commands_executed"], 4);
  EXPECT_EQ(response["message"].get<std::string>().rfind("Successfully executed 4 commands in ", 0),
            0u);

  // Two events per step: ten steps, the loop's view on every step inside it.
  ASSERT_EQ(events_.size(), 20u);
  // Three steps with two events each make six events per pass. Pass 1 covers events 6 to 11 and
  // must report loop_index 2, since the index counts from 1, with the address of /p2.
  for (std::size_t pass = 0; pass < 3; ++pass) {
    for (std::size_t i = pass * 6; i < pass * 6 + 6; ++i) {
      EXPECT_EQ(events_[i]["loop_start_block_id"], "navigate-1") << i;
      EXPECT_EQ(events_[i]["loop_index"], pass + 1) << i;
      EXPECT_EQ(events_[i]["loop_total"], 3) << i;
      EXPECT_EQ(events_[i]["loop_value"], pages_.url("/p" + std::to_string(pass + 1))) << i;
    }
  }
  // Event 18 = 3 x 6 is the first one after the loop, so it must carry no loop position any more.
  EXPECT_EQ(events_[18]["block_id"], "text-contains-4");
  EXPECT_TRUE(events_[18]["loop_index"].is_null());
  EXPECT_EQ(events_.back()["status"], "completed");
  EXPECT_EQ(events_.back()["progress"], 100);
  EXPECT_EQ(events_.back()["executed_commands"], 10);

  const auto& logs = response["data"]["execution_logs"];
  EXPECT_EQ(logs[0], "🔗 [1] navigate (block: navigate-1, execution: 1, loop: 1/3 (" +
                         pages_.url("/p1") + "))");
  EXPECT_NE(log_text().find("INFO: 🚀 Starting execution session: run-loop\n"), std::string::npos);

  // The run ended its own session: the page's close finds nothing and answers null.
  const auto* closed = reply(output, "close_scrapper_session");
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->body, "null");
}

TEST_F(RunThroughHarness, ALoopExportingInCreateModeKeepsEveryPassInOneFilePerRun) {
  // export_params is a copy, so each run gets its own object. The columns value is a string that
  // holds JSON text, not a JSON array, and its one column names no selector: the cell is then the
  // text of the row element itself.
  auto loop = [&](const std::string& session_id, Json export_params) {
    export_params["row_selector"] = "#item";
    export_params["columns"] = R"([{"name":"Text"}])";
    return execute_line(
        session_id,
        Json::array({block("navigate", "navigate-1",
                           {{"url", ""},
                            {"urls", {pages_.url("/p1"), pages_.url("/p2"), pages_.url("/p3")}}},
                           {{"structured-export-2", "always"}}, true),
                     block("structured_extract", "structured-export-2", export_params)}));
  };
  // No folder: the Downloads folder. The first run keeps the default, time-stamped name; the
  // next two name one file, which each run starts afresh.
  auto output = run({loop("run-export-1", Json::object()),
                     loop("run-export-2", {{"output_file", "pages.csv"}, {"file_mode", "create"}}),
                     loop("run-export-3", {{"output_file", "pages.csv"}})});
  // One header and one row per pass. A file begun anew by each pass would hold only Page 3, a
  // header on each pass would repeat "Text", and a third run that added to pages.csv would leave
  // six rows.
  const std::string all_rows = "Text\nPage 1\nPage 2\nPage 3\n";
  const fs::path downloads = home_.path() / "Downloads";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(downloads)) {
    names.push_back(entry.path().filename().string());
    EXPECT_EQ(read_file(entry.path()), all_rows) << names.back();
  }
  // Directory order is unspecified. Sorting puts "extracted-data..." before "pages.csv", so the
  // indexes below are fixed.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(extracted-data_\d{8}_\d{6}\.csv)")))
      << names[0];
  EXPECT_EQ(names[1], "pages.csv");

  const auto* first = reply(output, "execute_scrapper_commands");
  ASSERT_TRUE(first && first->ok);
  const Json passes = first->json()["data"]["extracted_data"];
  ASSERT_EQ(passes.size(), 3u) << passes.dump();
  const std::string path = passes[0]["output_file"];
  EXPECT_EQ(path, (downloads / names[0]).string());
  EXPECT_EQ(passes[0]["message"], "Successfully extracted 1 rows and saved to new file " + path);
  // Later passes append to the file of the first one even though the mode is create. Each message
  // counts the rows of its own pass, so it says 1 and not the running total.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(passes[i]["output_file"], path);
    EXPECT_EQ(passes[i]["file_existed"], true);
    EXPECT_EQ(passes[i]["message"],
              "Successfully extracted 1 rows and appended to existing file " + path);
  }
}

TEST_F(RunThroughHarness, ACycleStopsAtTheIterationLimit) {
  // The two blocks name each other as next, so only the limit can end the run. The sleeps last 0
  // seconds to keep the many steps quick.
  Json commands = Json::array({
      block("sleep", "sleep-1", {{"duration", 0}}, {{"sleep-2", "always"}}, true),
      block("sleep", "sleep-2", {{"duration", 0}}, {{"sleep-1", "always"}}),
  });
  auto output = run({execute_line("run-cycle", commands)});
  const auto* answer = reply(output, "execute_scrapper_commands");
  ASSERT_TRUE(answer && answer->ok);
  Json response = answer->json();
  EXPECT_EQ(response["success"], false);
  EXPECT_EQ(response["message"],
            "Execution stopped: Maximum iteration limit reached (possible infinite loop)");
  EXPECT_EQ(response["data"]["commands_executed"], 0);
  EXPECT_EQ(response["data"]["total_commands"], 2);
  // Two events per step make this 1000 steps, 500 for each of the two blocks.
  EXPECT_EQ(events_.size(), 2000u);
}

TEST_F(RunThroughHarness, ACancelStopsTheRunAtItsNextStepAndThenFindsNoSession) {
  Json commands = Json::array({
      block("sleep", "sleep-1", {{"duration", 2}}, {{"sleep-2", "always"}}, true),
      block("sleep", "sleep-2", {{"duration", 2}}),
  });
  const std::string cancel = "cancel_scrapper_execution {\"sessionId\":\"run-cancel\"}";
  // The leading "& " lets the script go on while the run is busy, so the cancel can reach it. The
  // long second wait gives the run time to end; the same cancel then has to find its session gone.
  auto output = run({"& " + execute_line("run-cancel", commands), "wait 500", cancel,
                     "wait 10000", cancel});
  // The cancel answers before the run it stops, then come the run, the second cancel and the
  // driver's stop. The indexes below rely on this order.
  ASSERT_EQ(output.replies.size(), 4u);
  EXPECT_EQ(output.replies[0].command, "cancel_scrapper_execution");
  EXPECT_TRUE(output.replies[0].ok);
  EXPECT_EQ(output.replies[0].body, "null");
  ASSERT_EQ(output.replies[1].command, "execute_scrapper_commands");
  Json response = output.replies[1].json();
  EXPECT_EQ(response["success"], false);
  EXPECT_EQ(response["message"], "Execution cancelled by user");
  EXPECT_EQ(response["session_id"], "run-cancel");
  EXPECT_EQ(output.replies[2].command, "cancel_scrapper_execution");
  EXPECT_FALSE(output.replies[2].ok);
  EXPECT_EQ(output.replies[2].error(), "Session not found: run-cancel");
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back()["status"], "cancelled");
  EXPECT_EQ(events_.back()["message"].get<std::string>().rfind("Cancelled at sleep", 0), 0u);
}

TEST_F(RunThroughHarness, AConditionFollowsTheNodeMatchingItsResult) {
  for (const std::string selector : {"#item", "#absent"}) {
    // Both selectors share one fixture, and the event count and index below hold for a single run
    // only.
    events_.clear();
    // The "false" edge is listed first on purpose of the check: with #item the run must take the
    // second entry, so following the first node in the list would fail.
    Json commands = Json::array({
        block("navigate", "navigate-1", {{"url", pages_.url("/p1")}},
              {{"element-exists-2", "always"}}, true),
        block("element_exists", "element-exists-2", {{"selector", selector}},
              {{"sleep-3", "false"}, {"text-contains-4", "true"}}),
        block("sleep", "sleep-3", {{"duration", 0}}),
        block("text_contains", "text-contains-4", {{"text", "Page 1"}}),
    });
    auto output = run({execute_line("run-branch", commands)});
    const auto* answer = reply(output, "execute_scrapper_commands");
    ASSERT_TRUE(answer && answer->ok);
    Json response = answer->json();
    EXPECT_EQ(response["success"], true) << response.dump();
    // Three steps run whichever way the condition goes, so six events; events 4 and 5 belong to
    // the branch that was taken.
    ASSERT_EQ(events_.size(), 6u);
    const bool found = selector == "#item";
    EXPECT_EQ(events_[4]["block_id"], found ? "text-contains-4" : "sleep-3");
    // On the true path text_contains adds a second boolean and the results form an array. On the
    // false path sleep yields no data, so the lone false is returned without an array around it.
    EXPECT_EQ(response["data"]["extracted_data"], found ? Json::parse("[true,true]") : Json(false));
    EXPECT_EQ(response["data"]["execution_logs"][5],
              found ? "🔀 [2] Condition: true -> Following true path"
                    : "🔀 [2] Condition: false -> Following false path");
  }
}

TEST_F(RunThroughHarness, AGraphWithoutAStartBlockKeepsItsSessionForThePageToClose) {
  // The start flag is left out, so the path reads "start -> sleep-1" and no block counts as the
  // beginning.
  Json commands = Json::array({block("sleep", "sleep-1", {{"duration", 0}})});
  const std::string id = "{\"sessionId\":\"run-nostart\"}";
  auto output = run({execute_line("run-nostart", commands), "cancel_scrapper_execution " + id,
                     "close_scrapper_session " + id});
  ASSERT_EQ(output.replies.size(), 4u);
  // The whole body is compared as text, which also fixes the order of the members and the null
  // data.
  EXPECT_EQ(output.replies[0].body,
            R"({"success":false,"message":"No starting node found in execution graph","data":null,"session_id":"run-nostart"})");
  EXPECT_EQ(output.replies[1].body, "null");  // the flag is still registered
  EXPECT_EQ(output.replies[2].body, "null");  // and the browser session is closed here
  EXPECT_TRUE(events_.empty());
}

TEST_F(RunThroughHarness, AFailingCommandEndsTheRunWithItsMessage) {
  Json commands = Json::array({
      block("navigate", "navigate-1", {{"url", pages_.url("/p1")}}, {{"navigate-2", "always"}},
            true),
      block("navigate", "navigate-2", {{"url", "http://[not-an-address/"}}, {{"sleep-3", "always"}}),
      block("sleep", "sleep-3", {{"duration", 0}}),
  });
  auto output = run({execute_line("run-fail", commands)});
  const auto* answer = reply(output, "execute_scrapper_commands");
  ASSERT_TRUE(answer && answer->ok);
  Json response = answer->json();
  EXPECT_EQ(response["success"], false);
  const std::string message = response["message"];
  EXPECT_FALSE(message.empty());
  int failed = 0;
  // The comparison yields 0 or 1, so the sum is the number of failed events. Together with the
  // check on the last event it shows that nothing was reported after the failure and sleep-3 did
  // not run.
  for (const auto& event : events_) failed += event["status"] == "failed";
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(events_.back()["status"], "failed");
  EXPECT_EQ(events_.back()["message"], "navigate failed: " + message);
  // One of three blocks was done when the second failed: 100 / 3, cut to 33.
  EXPECT_EQ(events_.back()["progress"], 33);
  // A failed run reports 0 here, although its first navigate had already gone through.
  EXPECT_EQ(response["data"]["commands_executed"], 0);
  EXPECT_EQ(response["data"]["total_commands"], 3);
  EXPECT_NE(log_text().find("ERROR: ❌ Command failed after "), std::string::npos);
}

TEST_F(RunThroughHarness, AMissingElementFailsItsStepWithinSecondsUnderThePagesTimeout) {
  // The page sends a timeout of 1800 s; a miss must still end the run in well under a minute.
  const std::pair<const char*, Json> steps[] = {
      {"extract_text", {{"selector", "#missing"}}},
      {"click", {{"selector", "#missing"}, {"timeout", 2}}},
  };
  for (const auto& [name, params] : steps) {
    SCOPED_TRACE(name);
    // Each step kind is a run of its own, so the events of the one before are dropped.
    events_.clear();
    Json commands = Json::array({
        block("navigate", "navigate-1", {{"url", pages_.url("/p1")}}, {{"step-2", "always"}}, true),
        block(name, "step-2", params),
    });
    auto output = run({execute_line("run-miss", commands, 1800)});
    const auto* answer = reply(output, "execute_scrapper_commands");
    ASSERT_TRUE(answer && answer->ok);
    Json response = answer->json();
    EXPECT_EQ(response["success"], false);
    const std::string message = response["message"];
    // Only the start of the message is fixed; the detail behind the dash may differ between the
    // two commands.
    EXPECT_EQ(message.rfind("Element not found: #missing - ", 0), 0u) << message;
    // The run's own clock: browser start, the page, then a 30 s miss (about 35 s in all).
    // The margin is for a loaded machine; the fault this guards against costs many minutes.
    EXPECT_LT(response["data"]["total_duration"].get<double>(), 60.0) << response.dump();
  }
}

TEST_F(RunThroughHarness, RunsStartedTogetherTakeTheBrowserInTurnAndEachReadsItsOwnPage) {
  {
    SCOPED_TRACE("two runs half a second apart");
    // Both runs are in the background, and "wait replies" holds the script until they have
    // answered. Without it the driver would be stopped under them by the lines that run adds.
    auto output = run({"& " + page_run("run-a", 1), "wait 500", "& " + page_run("run-b", 2),
                       "wait replies"});
    for (const auto& [id, text] : {std::pair{"run-a", "Page 1"}, std::pair{"run-b", "Page 2"}}) {
      Json response = response_of(output, id);
      EXPECT_EQ(response["success"], true) << response.dump();
      EXPECT_EQ(response["data"]["extracted_data"], text) << response.dump();
    }
    // The later of the two found the profile taken and said so.
    EXPECT_TRUE(has(statuses_of("run-a"), "waiting") || has(statuses_of("run-b"), "waiting"));
  }
  {
    SCOPED_TRACE("ten runs at once");
    events_.clear();
    std::vector<std::string> lines;
    for (int n = 1; n <= 10; ++n) lines.push_back("& " + page_run("run-" + std::to_string(n), n));
    lines.push_back("wait replies");
    // The ten runs use the browser one after another, so together they need far more than the
    // default limit of 60 s.
    auto output = run(lines, std::chrono::seconds(240));
    int waited = 0;
    for (int n = 1; n <= 10; ++n) {
      const std::string id = "run-" + std::to_string(n);
      Json response = response_of(output, id);
      EXPECT_EQ(response["success"], true) << response.dump();
      // Every run reads a different page, so a mix-up between sessions would show as another run's
      // number in the text.
      EXPECT_EQ(response["data"]["extracted_data"], "Page " + std::to_string(n)) << id;
      waited += has(statuses_of(id), "waiting");
    }
    // How many runs had to wait depends on timing, so only the least that must happen is required.
    EXPECT_GE(waited, 1);
    // The harness has ended: no ChromeDriver (started from this HOME) and no browser is left.
    EXPECT_TRUE(testing::processes_with_arg(home_.path().string()).empty());
  }
}

TEST_F(RunThroughHarness, ARunCancelledWhileWaitingForTheBrowserEndsAloneAsCancelled) {
  // The driver is up first, so the holder takes the profile well before the waiter comes.
  auto output = run({"ensure_chromedriver_running", "& " + page_run("run-hold", 1, 4), "wait 2000",
                     "& " + page_run("run-wait", 2), "wait 1000",
                     "cancel_scrapper_execution {\"sessionId\":\"run-wait\"}", "wait replies"});
  Json waiter = response_of(output, "run-wait");
  EXPECT_EQ(waiter["success"], false);
  EXPECT_EQ(waiter["message"], "Execution cancelled by user");
  // One log line and two statuses show that no block of the waiter was begun; the cancel is
  // reported at the block it would have started with.
  EXPECT_EQ(waiter["data"]["execution_logs"],
            Json::parse(R"(["🛑 Execution cancelled at block: navigate-1"])"));
  EXPECT_EQ(statuses_of("run-wait"), (std::vector<std::string>{"waiting", "cancelled"}));

  Json holder = response_of(output, "run-hold");
  EXPECT_EQ(holder["success"], true) << holder.dump();
  EXPECT_EQ(holder["data"]["extracted_data"], "Page 1");
  // The cancel names one session, so the holder must finish as if the other run had never been
  // there.
  EXPECT_FALSE(has(statuses_of("run-hold"), "waiting"));
  EXPECT_FALSE(has(statuses_of("run-hold"), "failed"));
}

TEST_F(RunThroughHarness, ARunWaitsForABrowserThatAnotherProcessHasOnTheProfile) {
  // This test process stands for a second harness or window on the same profile folder.
  auto held = scrapper::hold_profile({});
  ASSERT_TRUE(held.ok()) << held.error();
  // The thread uses held by reference, so it has to be joined before held goes out of scope. No
  // ASSERT may be put between here and the join: its early return would destroy a running thread
  // object, which ends the process.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    held->reset();
  });
  auto output = run({page_run("run-later", 3)});
  release.join();
  Json response = response_of(output, "run-later");
  EXPECT_EQ(response["success"], true) << response.dump();
  EXPECT_EQ(response["data"]["extracted_data"], "Page 3");
  // The 4 s of the release start before the harness does, so the run sees a little less than that.
  // The bound of 3.5 s leaves half a second for start-up and still proves that the wait counts in
  // the duration.
  EXPECT_GE(response["data"]["total_duration"].get<double>(), 3.5);
  const auto statuses = statuses_of("run-later");
  // front() on an empty vector is undefined, so the test must stop here if there were no events.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "waiting");
  EXPECT_NE(log_text().find("INFO: ⏳ Waiting for the browser: another run is using it\n"),
            std::string::npos);
}

}  // namespace
}  // namespace gleanary::run_test

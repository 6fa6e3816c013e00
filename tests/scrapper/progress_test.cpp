// The run's reports and answers: percentages, the loop suffix, the response data objects and
// the emitter's failure line.
#include "scrapper/progress.h"

#include <gtest/gtest.h>


#include "json/writer.h"
#include "logging/logger.h"
#include "scrapper/recording_app_handle.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace gleanary::scrapper {
namespace {

using Json = json::Value;

// Checks the pure formatting helpers with tables of inputs, then the response builders against
// exact JSON text, and last the two paths by which a run reports: events sent to an application
// handle and lines written to logs. The response tests share finished_session, which supplies
// fixed log lines. The logging tests reset the logger slots, start the logger under a temporary
// home and read the file back, so the reset has to come before init_logger.
TEST(ProgressPercent, RoundsHalvesAwayFromZeroAndStopsAtAHundred) {
  struct Case {
    std::uint64_t count, total;
    std::uint32_t percent;
  };
  // 1/8 is 12.5 and gives 13; 1/200 is 0.5 and gives 1; 5/2 would be 250 and stops at 100. A total
  // of zero gives 0 instead of dividing, and the largest count must not wrap around when scaled to
  // a percentage.
  const Case cases[] = {
      {0, 1, 0},   {1, 1, 100}, {1, 3, 33},  {2, 3, 67},  {1, 8, 13},
      {1, 200, 1}, {5, 2, 100}, {1000, 1, 100}, {0, 0, 0}, {~0ull, 1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.count, c.total), c.percent) << c.count << "/" << c.total;
  }
}

TEST(LoopSuffix, ShowsIndexTotalAndTheValueWhenThereIsOne) {
  EXPECT_EQ(loop_suffix(LoopView{}), "");
  // The last field is a zero-based index, so 1 in a list of two shows as 2/2 with the value "y".
  std::vector<MultiInputLoop> stack = {{"navigate-1", "navigate", {"x", "y"}, 1}};
  EXPECT_EQ(loop_suffix(loop_view(stack)), ", loop: 2/2 (y)");
  stack = {{"navigate-1", "navigate", {}, 0}};
  // With no inputs the position is still shown, as 1/0, but there is no value to put in brackets.
  LoopView empty = loop_view(stack);
  EXPECT_EQ(loop_suffix(empty), ", loop: 1/0");
  EXPECT_FALSE(empty.value);
  EXPECT_EQ(empty.start_block_id, "navigate-1");
}

TEST(FormatSeconds, HasExactlyTwoDecimals) {
  EXPECT_EQ(format_seconds(0.0), "0.00");
  EXPECT_EQ(format_seconds(1.006), "1.01");
  EXPECT_EQ(format_seconds(12.3), "12.30");
}

ExecutionSession finished_session(std::vector<Json> results) {
  ExecutionSession session;
  session.session_id = "s-1";
  session.results = std::move(results);
  session.execution_logs = {"🔗 [1] get_text (block: get-text-1, execution: 1)",
                            "✅ [1] Completed in 0.01s"};
  return session;
}

TEST(WalkResponse, DataObjectsForNoneOneAndManyResults) {
  const std::string logs =
      R"x(["🔗 [1] get_text (block: get-text-1, execution: 1)","✅ [1] Completed in 0.01s"])x";
  struct Case {
    std::vector<Json> results;
    std::string data;
  };
  // No result leaves out extracted_data and adds a message, one result stands bare, and several
  // become an array. The inner [1] stays nested, so results are not flattened.
  const std::vector<Case> cases = {
      {{}, R"({"execution_logs":)" + logs +
               R"(,"total_duration":1.25,"commands_executed":0,"message":"No data extracted"})"},
      {{"one"}, R"({"extracted_data":"one","execution_logs":)" + logs +
                    R"(,"total_duration":1.25,"commands_executed":1})"},
      {{true, Json::array({1})}, R"({"extracted_data":[true,[1]],"execution_logs":)" + logs +
                                     R"(,"total_duration":1.25,"commands_executed":2})"},
  };
  for (const auto& c : cases) {
    // The 3 in the message comes from this argument, while commands_executed is the number of
    // results; the two may differ.
    auto response = walk_response(finished_session(c.results), 3, 1.25);
    EXPECT_EQ(response.serialize(),
              R"({"success":true,"message":"Successfully executed 3 commands in 1.25s","data":)" +
                  c.data + R"(,"session_id":"s-1"})");
  }
}

TEST(WalkResponse, AFailureCarriesCountsAndLogsButNoValues) {
  auto session = finished_session({"kept back", "also"});
  session.error = "Execution cancelled by user";
  // The duration stays unrounded in the data. The two withheld results are still counted in
  // commands_executed, and total_commands is the argument 0.
  auto response = walk_response(session, 0, 0.123456789);
  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.message, "Execution cancelled by user");
  EXPECT_EQ(json::write(*response.data),
            R"x({"execution_logs":["🔗 [1] get_text (block: get-text-1, execution: 1)","✅ [1] Completed in 0.01s"],"total_duration":0.123456789,"commands_executed":2,"total_commands":0})x");
  EXPECT_EQ(response.session_id, "s-1");
}

TEST(EarlyResponses, HaveNoData) {
  EXPECT_EQ(browser_failure_response("s", "no driver").serialize(),
            R"({"success":false,"message":"Failed to initialize browser: no driver","data":null,"session_id":"s"})");
  EXPECT_EQ(no_start_response("").serialize(),
            R"({"success":false,"message":"No starting node found in execution graph","data":null,"session_id":""})");
}

std::string read_log(const testing::TempHome& home) { return testing::read_file(home.log_file()); }

TEST(EmitProgress, ARefusedEventIsLoggedAndAMissingHandleDropsIt) {
  testing::TempHome home;
  logging::detail::reset_logger_slots();
  ASSERT_TRUE(logging::init_logger().ok());
  records::ScrapperProgress progress;
  progress.session_id = "s";
  emit_progress(nullptr, progress);
  testing::RecordingAppHandle app;
  // The handle returns its refusal before storing anything, so of the three calls just the last
  // one is recorded.
  app.refusal = "window closed";
  emit_progress(&app, progress);
  app.refusal.clear();
  emit_progress(&app, progress);
  ASSERT_EQ(app.names().size(), 1u);
  EXPECT_EQ(app.texts()[0], progress.serialize());
  const std::string log = read_log(home);
  EXPECT_NE(log.find("ERROR: Failed to emit scraper progress: window closed\n"), std::string::npos)
      << log;
  // "Failed to emit" comes before "window closed" on its line, so a search starting there can find
  // only a later failure, which the accepted event must not cause.
  EXPECT_EQ(log.find("Failed to emit", log.find("window closed")), std::string::npos);
  logging::detail::reset_logger_slots();
}

TEST(RunReporter, StepLinesGoToTheLogFileAndTheExecutionLog) {
  testing::TempHome home;
  logging::detail::reset_logger_slots();
  ASSERT_TRUE(logging::init_logger().ok());
  ExecutionSession session;
  session.session_id = "s";
  session.total_commands = 2;
  session.current_block_id = "navigate-1";
  // Four finished transitions make the next step number 5, seen as [5] in the execution log and
  // "total: 5" in the log file.
  session.iteration_count = 4;
  session.loop_stack = {{"navigate-1", "navigate", {"a"}, 0}};
  testing::RecordingAppHandle app;
  RunReporter reporter(&app, session);
  StepReport step{"navigate-1", "navigate", 2};
  reporter.step_start(step);
  reporter.step_failure(step, "boom", 0.5);
  reporter.walk_end(2.0);
  // walk_end adds nothing here and sends no event; its line goes to the log file. The same step is
  // also worded differently in the two logs.
  EXPECT_EQ(session.execution_logs,
            (std::vector<std::string>{"🔗 [5] navigate (block: navigate-1, execution: 2, loop: 1/1 (a))",
                                      "❌ [5] Failed after 0.50s: boom"}));
  const std::string log = read_log(home);
  for (const char* line : {"INFO: 🔗 Executing block: navigate-1 (execution: 2, total: 5)\n",
                           "ERROR: ❌ Command failed after 0.50s: boom\n",
                           "INFO: 🏁 Session completed in 2.00s\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  auto events = app.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["status"], "failed");
  EXPECT_EQ(events[1]["progress"], 100);  // 4 of 2: clamped
  EXPECT_EQ(events[1]["loop_value"], "a");
  logging::detail::reset_logger_slots();
}

}  // namespace
}  // namespace gleanary::scrapper

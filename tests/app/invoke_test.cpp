// Drives the headless harness as a separate process in a temp HOME, fed on standard input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_home.h"

extern char** environ;

namespace gleanary::app {
namespace {

// What one harness process left behind. After a failed start it keeps these defaults: status -1
// and no text or replies.
struct InvokeRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> replies;  // the OK/ERR/EVENT lines of `out`, in order
};

using gleanary::testing::read_file;

std::vector<std::string> current_environment_without(const std::vector<std::string>& names) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const auto& name : names) {
      // The "=" is part of the compared prefix: dropping HOME compares the five characters
      // "HOME=", so HOME=/root goes while HOMEPAGE=x stays.
      dropped |= std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
    }
    if (!dropped) env.emplace_back(*entry);
  }
  return env;
}

// Runs build/gleanary-invoke with `script` on its standard input.
InvokeRun run_invoke(const std::filesystem::path& dir, const std::string& script,
                     std::vector<std::string> env = current_environment_without({})) {
  // The script goes through a file, so the child meets end of input by itself and the test has
  // nothing to write while it runs. The unnamed stream is destroyed at the end of its statement,
  // which flushes the text before the file is opened below.
  auto script_path = dir / "script.txt";
  std::ofstream(script_path, std::ios::binary) << script;

  testing::SpawnOptions options;
  options.argv = {std::string(GLEANARY_BINARY_DIR) + "/gleanary-invoke"};
  options.env = std::move(env);
  // Sending both outputs to files keeps the child from blocking on a full pipe. Runs in one
  // directory share these two names, so the text is read back before returning.
  options.stdout_path = (dir / "out.txt").string();
  options.stderr_path = (dir / "err.txt").string();
  const int script_fd = open(script_path.c_str(), O_RDONLY | O_CLOEXEC);
  options.stdin_fd = script_fd;
  const testing::Finished finished = testing::run_to_end(options, std::chrono::seconds(60));
  close(script_fd);
  InvokeRun run;
  if (!finished.started) {
    // ADD_FAILURE records the failure and carries on; the fatal assertions return void and cannot
    // be used in a function with a result.
    ADD_FAILURE() << "cannot start " << options.argv[0];
    return run;
  }
  // WEXITSTATUS means something only after a normal exit. A time-out or death by signal leaves -1,
  // which differs from each status the tests expect.
  if (!finished.timed_out && WIFEXITED(finished.wait_status)) run.status = WEXITSTATUS(finished.wait_status);
  run.out = read_file(options.stdout_path);
  run.err = read_file(options.stderr_path);
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 looks at the start of the line and nowhere else. The blank after the
    // word matters: "ERROR x" is not taken for an ERR reply.
    if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0 || line.rfind("EVENT ", 0) == 0) {
      run.replies.push_back(line);
    }
  }
  return run;
}

class InvokeTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
};

TEST_F(InvokeTest, AnswersEachLineAsTheWindowWouldAndExitsZero) {
  // Eleven lines for ten replies, as the blank one gets none. Names must match exactly: a capital,
  // a trailing blank kept by the quotes, and names one character short or long are refused.
  const std::string script =
      "get_project {}\n"
      "Greet {}\n"
      "\"greet \" {}\n"
      "get_project_\n"
      "gree\n"
      "get_chromedriver_installation_pathX {}\n"
      "\n"
      "cancel_scrapper_execution {\"sessionId\":\"abc\"}\n"
      "update_run_record {\"runId\":\"r\",\"status\":\"s\",\"duration\":12.5,"
      "\"recordsExtracted\":1,\"outputFiles\":[],\"metadata\":{\"blocks_used\":0,"
      "\"connections_used\":0}}\n"
      "delete_workspace {\"id\":\"w\",\"deleteProjects\":\"true\"}\n"
      "get_available_commands\n";
  InvokeRun run = run_invoke(home_.path(), script);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {
      "ERR get_project \"invalid args `id` for command `get_project`: command get_project "
      "missing required key id\"",
      "ERR Greet \"Command Greet not found\"",
      "ERR \"greet \" \"Command greet  not found\"",
      "ERR get_project_ \"Command get_project_ not found\"",
      "ERR gree \"Command gree not found\"",
      "ERR get_chromedriver_installation_pathX \"Command get_chromedriver_installation_pathX "
      "not found\"",
      "ERR cancel_scrapper_execution \"Session not found: abc\"",
      "ERR update_run_record \"invalid args `duration` for command `update_run_record`: "
      "invalid type: floating point `12.5`, expected i64\"",
      "ERR delete_workspace \"invalid args `deleteProjects` for command `delete_workspace`: "
      "invalid type: string \\\"true\\\", expected a boolean\"",
  };
  ASSERT_EQ(run.replies.size(), expected.size() + 1) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.replies[i], expected[i]);

  const std::string prefix = "OK get_available_commands ";
  ASSERT_EQ(run.replies.back().rfind(prefix, 0), 0u);
  json::Value catalogue = json::Value::parse(run.replies.back().substr(prefix.size()));
  EXPECT_EQ(catalogue.size(), 24u);

  // Start-up ran before the first request.
  EXPECT_LT(run.out.find("Logger initialized successfully"), run.out.find("ERR "));
}

TEST_F(InvokeTest, KeepsTheDatabaseInTheUsersFoldersAcrossRuns) {
  InvokeRun first = run_invoke(
      home_.path(), "create_workspace {\"request\":{\"name\":\"W\",\"color\":\"red\"}}\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.replies.size(), 1u) << first.out;
  EXPECT_EQ(first.replies[0].rfind("OK create_workspace {", 0), 0u) << first.replies[0];

  // A new process shares nothing with the first but the temp home, so a workspace listed here must
  // have come from disk.
  InvokeRun second = run_invoke(home_.path(), "get_all_workspaces\n");
  ASSERT_EQ(second.replies.size(), 1u) << second.out;
  const std::string prefix = "OK get_all_workspaces ";
  ASSERT_EQ(second.replies[0].rfind(prefix, 0), 0u) << second.replies[0];
  json::Value workspaces = json::Value::parse(second.replies[0].substr(prefix.size()));
  ASSERT_EQ(workspaces.size(), 1u);
  EXPECT_EQ(workspaces[0]["name"], "W");
}

TEST_F(InvokeTest, WaitsForEveryRequestSentWithoutWaitingBeforeItExits) {
  // Input ends right after the last "&" request, so a harness that left at end of input without
  // waiting could lose its reply.
  InvokeRun run = run_invoke(home_.path(),
                             "& get_all_projects {}\n"
                             "& get_standalone_projects\n"
                             "wait 1\n"
                             "& get_all_workspaces {}\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // Replies to requests sent without waiting may come in any order; a multiset ignores order yet
  // still notices a missing or repeated one.
  std::multiset<std::string> replies(run.replies.begin(), run.replies.end());
  EXPECT_EQ(replies, (std::multiset<std::string>{"OK get_all_projects []",
                                                 "OK get_standalone_projects []",
                                                 "OK get_all_workspaces []"}));
}

// Threads: in /proc/PID/status, or 0 once the process is gone.
std::size_t thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // "Threads:" has eight characters; stoul skips the white space left before the number.
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

TEST_F(InvokeTest, AFloodOfQueuedDatabaseCommandsIsAnsweredOnABoundedNumberOfThreads) {
  constexpr int kCommands = 3000;
  const auto dir = home_.path();
  {
    std::ofstream script(dir / "flood.txt", std::ios::binary);
    for (int i = 0; i < kCommands; ++i) script << "& get_all_projects {}\n";
  }
  testing::SpawnOptions options;
  options.argv = {std::string(GLEANARY_BINARY_DIR) + "/gleanary-invoke"};
  options.stdout_path = (dir / "out.txt").string();
  options.stderr_path = (dir / "err.txt").string();
  const int script_fd = open((dir / "flood.txt").c_str(), O_RDONLY | O_CLOEXEC);
  options.stdin_fd = script_fd;
  const pid_t pid = testing::spawn_process(options);
  close(script_fd);
  ASSERT_GT(pid, 0);

  std::size_t peak = 0;
  int wait_status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With WNOHANG, waitpid gives 0 while the child runs; once it has ended, the call reaps it and
  // fills wait_status, so no later wait is needed.
  while (waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      testing::end_process(pid, false);
      FAIL() << "the harness did not finish";
    }
    // Sampling can miss a short spike, so peak is a lower bound on the true maximum.
    peak = std::max(peak, thread_count(pid));
    usleep(200);
  }
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0) << read_file(options.stderr_path);

  std::istringstream out(read_file(options.stdout_path));
  int answered = 0;
  for (std::string line; std::getline(out, line);) answered += line == "OK get_all_projects []";
  EXPECT_EQ(answered, kCommands);
  // With 8 hardware threads the bound is 2 * 8 + 16 = 32, far below one thread for each of the
  // 3000 commands. hardware_concurrency may report 0, which leaves 16.
  const std::size_t bound = 2 * std::thread::hardware_concurrency() + 16;
  EXPECT_LE(peak, bound);
  EXPECT_GT(peak, 1u);  // the sampling saw the harness at work
}

TEST_F(InvokeTest, UnreadableLineIsReportedAndTheRestStillRuns) {
  InvokeRun run = run_invoke(home_.path(), "get_project {\nwait soon\nget_all_projects\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("line 1"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
  EXPECT_EQ(run.replies, std::vector<std::string>{"OK get_all_projects []"});
}

TEST_F(InvokeTest, StartUpWithoutAUserFolderEndsWithTheFatalTextAndStatus101) {
  // Both XDG folders go along with HOME, so the environment no longer names a place for the data.
  // The waiting command must get no reply.
  InvokeRun run = run_invoke(home_.path(), "get_all_projects\n",
                             current_environment_without({"HOME", "XDG_DATA_HOME",
                                                          "XDG_STATE_HOME"}));
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("Failed to initialize database: "), std::string::npos) << run.err;
  EXPECT_TRUE(run.replies.empty()) << run.out;
}

}  // namespace
}  // namespace gleanary::app

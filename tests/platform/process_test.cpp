/*
 * Starts real programs, mostly short shell scripts, and checks what they receive, what is captured
 * from them, how their end is described and that no process stays behind. Where a test must look
 * at a child from outside, the script writes its process id or its descriptors to a file in a
 * temporary home. The scripts read /proc, so the tests need Linux. The last tests check the
 * wording of exit statuses and the search along PATH.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/path_search.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gleanary::platform::Child;
using gleanary::platform::ExitStatus;
using gleanary::platform::describe;
using gleanary::platform::find_on_path;
using gleanary::platform::run_capture;
using gleanary::platform::spawn;
using gleanary::platform::spawn_group;
using gleanary::testing::process_gone;
using gleanary::testing::write_script;

TEST(Process, ArgumentsReachTheChildLiterallyWithoutAShell) {
  // printf reuses its format for each further argument, so the brackets show where one argument
  // ends and the next begins. The empty one must arrive as "[]", and the shell syntax must come
  // through unexpanded.
  auto r = run_capture("/usr/bin/printf", {"[%s]", "a b;c", "$(echo x)", "*", ""}, 10s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "[a b;c][$(echo x)][*][]");
  EXPECT_TRUE(r->status.success());
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
  auto r = run_capture("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, 10s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_EQ(describe(r->status), "exit code: 3");
}

TEST(Process, OnlyStandardDescriptorsAreInheritedAndTheyAreNullOrPipes) {
  // A descriptor opened without close-on-exec, as a careless library might.
  int leaky = open("/dev/zero", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // dup2 never copies the close-on-exec flag, so 57 would pass through an exec unless the code
  // under test closes it. The number is also easy to find in the listing.
  int high = dup2(leaky, 57);
  ASSERT_EQ(high, 57);
  // $$ is the shell's own id, even for the commands it starts, so the listing shows the shell's
  // descriptors and not those of ls.
  auto r = run_capture("/bin/sh", {"-c", "ls /proc/$$/fd; readlink /proc/$$/fd/0"}, 10s);
  // Closed before the first check that can return, so a failure doesn't leave the descriptors open
  // for later tests.
  close(leaky);
  close(high);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out.find("57\n"), std::string::npos) << r->out;
  EXPECT_NE(r->out.find("/dev/null"), std::string::npos) << r->out;
}

TEST(Process, SpawnedChildWritesNowhereAndCanBePolledKilledAndReaped) {
  gleanary::testing::TempHome home;
  fs::path marker = home.path() / "fds";
  // The shell records where its own stdout and stderr lead, then writes a line that nobody
  // receives. The exec keeps the process id, so the kill below reaches the sleeping program itself
  // and not a shell waiting for it.
  auto child = spawn("/bin/sh", {"-c", "x=$(readlink /proc/$$/fd/1 /proc/$$/fd/2); echo \"$x\" > " +
                                           marker.string() + "; echo lost; exec sleep 30"});
  ASSERT_TRUE(child.ok()) << child.error();
  pid_t pid = child->pid();
  auto size = [&] {
    std::error_code ec;
    auto n = fs::file_size(marker, ec);
    return ec ? 0 : n;
  };
  // Two lines of "/dev/null" are 20 bytes, so the wait ends once both are written, or after about
  // five seconds. Killing earlier could leave the marker empty.
  for (int i = 0; i < 500 && size() < 20; ++i) std::this_thread::sleep_for(10ms);

  auto polled = child->try_wait();
  ASSERT_TRUE(polled.ok()) << polled.error();
  // An empty optional is the answer for a child that still runs; it is not an error.
  EXPECT_FALSE(polled->has_value());

  ASSERT_TRUE(child->kill().ok());
  auto status = child->wait();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(describe(*status), "signal: 9 (SIGKILL)");
  EXPECT_TRUE(process_gone(pid));
  // Killing what has already been reaped is no failure.
  EXPECT_TRUE(child->kill().ok());

  std::string text;
  // The text holds no zero byte, so using one as the delimiter reads both lines at once.
  std::getline(std::ifstream(marker), text, '\0');
  EXPECT_EQ(text, "/dev/null\n/dev/null\n");
}

TEST(Process, PollReapsAChildThatEndedByItself) {
  auto child = spawn("/bin/sh", {"-c", "exit 1"});
  ASSERT_TRUE(child.ok());
  pid_t pid = child->pid();
  std::optional<ExitStatus> ended;
  // wait is never called here: try_wait alone has to collect the exit status, and process_gone
  // then confirms that it also reaped the child.
  for (int i = 0; i < 500 && !ended; ++i) {
    auto polled = child->try_wait();
    ASSERT_TRUE(polled.ok());
    ended = *polled;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(describe(*ended), "exit code: 1");
  EXPECT_TRUE(process_gone(pid));
}

TEST(Process, MissingProgramIsTheSystemsError) {
  // A program that can't be executed must fail in spawn itself, not appear as a child that started
  // and then exited with an error code.
  auto r = spawn("/nonexistent/program", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
  auto c = run_capture("/nonexistent/program", {}, 1s);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "No such file or directory");
}

// A program may be started with its standard descriptors closed; the pipes it makes then get
// the lowest numbers, which a child's stdio set-up overwrites. A failed exec must still be
// seen as a failure, and output still be captured.
TEST(Process, ClosedStandardDescriptorsHideNoFailure) {
  // A fresh process for each check: the forking style would lose the spawning thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    // A check reports through its return value, which becomes the exit code below, because it runs
    // in another process with stderr closed and could not report a failed expectation.
    bool (*works)();
  };
  const Case cases[] = {
      {"missing program in a group",
       [] {
         auto r = spawn_group("/nonexistent/program", {});
         return !r.ok() && r.error() == "No such file or directory";
       }},
      {"program in a group",
       [] {
         auto r = spawn_group("/bin/sh", {"-c", "exit 7"});
         if (!r.ok()) return false;
         auto status = r->wait();
         return status.ok() && describe(*status) == "exit code: 7";
       }},
      {"captured output",
       [] {
         auto r = run_capture("/bin/sh", {"-c", "echo out; echo err >&2"}, 10s);
         return r.ok() && r->out == "out\n" && r->err == "err\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The descriptors are closed in the child process alone, so the test program keeps its own.
    // The pattern for stderr is empty, as nothing can be written there any more.
    EXPECT_EXIT(
        {
          for (int fd = 0; fd <= 2; ++fd) close(fd);
          _exit(c.works() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(Process, CaptureEndsAChildThatOutlivesItsLimit) {
  gleanary::testing::TempHome home;
  fs::path pidfile = home.path() / "pid";
  // exec keeps the id that the shell has just written, so the file names the process that must be
  // gone after the timeout.
  auto r = run_capture("/bin/sh", {"-c", "echo $$ > " + pidfile.string() + "; exec sleep 30"}, 300ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "timed out after 0.3 seconds");
  pid_t pid = 0;
  std::ifstream(pidfile) >> pid;
  // An empty or missing file leaves pid at 0, so this stops the test before it asks about a
  // process that was never recorded.
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_gone(pid));
}

TEST(Process, CaptureEndsAChildWhoseOutputOutgrowsTheBound) {
  gleanary::testing::TempHome home;
  const fs::path pidfile = home.path() / "pid";
  // Output up to the bound is kept whole; one that never ends is cut off, not collected.
  auto at_bound = run_capture("/bin/sh", {"-c", "head -c 4096 /dev/zero; head -c 4096 /dev/zero >&2"}, 10s, 4096);
  // The two streams carry 8192 bytes together under a bound of 4096, so the bound holds for each
  // stream separately.
  ASSERT_TRUE(at_bound.ok()) << at_bound.error();
  EXPECT_EQ(at_bound->out.size(), 4096u);
  EXPECT_EQ(at_bound->err.size(), 4096u);
  for (const char* stream : {"", ">&2"}) {
    SCOPED_TRACE(*stream ? "stderr" : "stdout");
    // No bound is passed, so the default of 1048576 bytes applies. The long time limit makes sure
    // that the size ends the call and not the clock.
    auto endless = run_capture(
        "/bin/sh", {"-c", "echo $$ > " + pidfile.string() + "; exec yes version " + stream}, 60s);
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error(), "output larger than 1048576 bytes");
    pid_t pid = 0;
    std::ifstream(pidfile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process_gone(pid));
  }
}

TEST(ExitStatusText, CodesWithTheHighBitAreHexadecimal) {
  EXPECT_EQ(describe(ExitStatus{false, 0, 0}), "exit code: 0");
  // With its top bit set the code is a negative int, -1073741819 in decimal, so it is written as
  // eight hexadecimal digits.
  EXPECT_EQ(describe(ExitStatus{false, static_cast<int>(0xC0000005u), 0}), "exit code: 0xc0000005");
  EXPECT_EQ(describe(ExitStatus{true, 0, 15}), "signal: 15 (SIGTERM)");
}

TEST(PathSearch, FindsTheFirstExecutableAndNeverTheCurrentDirectory) {
  gleanary::testing::TempHome home;
  fs::path a = home.path() / "a", b = home.path() / "b", cwd = home.path() / "cwd";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::create_directories(cwd);
  // This file comes first on PATH but can't be executed, so the search has to go on to the one in
  // b.
  write_script(a / "tool", "exit 0", /*executable=*/false);
  write_script(b / "tool", "exit 0");
  write_script(cwd / "other", "exit 0");
  fs::create_directories(b / "folder");

  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  fs::path old_cwd = fs::current_path();
  fs::current_path(cwd);
  // Two empty entries and "." come before the real folders. By convention an empty entry means the
  // current directory, where "other" exists and is executable, yet it must not be found.
  setenv("PATH", ("::.:" + a.string() + ":" + b.string()).c_str(), 1);

  auto tool = find_on_path("tool");
  auto other = find_on_path("other");
  auto dir = find_on_path("folder");

  // The directory and PATH are put back before the checks, because a failed ASSERT would leave
  // them changed for the tests that follow.
  fs::current_path(old_cwd);
  setenv("PATH", saved.c_str(), 1);

  ASSERT_TRUE(tool.has_value());
  EXPECT_EQ(*tool, b / "tool");
  EXPECT_FALSE(other.has_value());
  EXPECT_FALSE(dir.has_value());
}

// A window test killed outright leaves nothing behind: Xvfb, the driver, the application with
// its web processes, and the ChromeDriver the application started all end with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/browser_processes.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "support/window_driver.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kApp = fs::path(GLEANARY_BINARY_DIR) / "gleanary";
constexpr const char* kReadyVar = "GLEANARY_WINDOW_CHILD_READY";

std::string comm_of(pid_t pid) {
  std::string comm = testing::read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Gone, or only waiting to be reaped.
bool ended(pid_t pid) {
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

// Run only by the test below, in a process of its own that it then kills: opens the window,
// has the application start its ChromeDriver, says so, and waits. It is registered only in
// that process, so no list of tests holds it.
class WindowCleanupChild : public ::testing::Test {
 public:
  explicit WindowCleanupChild(std::string ready) : ready_(std::move(ready)) {}

  void TestBody() override {
    const std::string& ready = ready_;
    testing::TempHome home;
    testing::WindowDriver driver;
    ASSERT_EQ(driver.start(home.path()), "");
    ASSERT_EQ(driver.open_app(kApp), "");
    const fs::path folder = home.data_home() / "com.gleanary.app/chromedriver";
    fs::create_directories(folder);
    fs::create_symlink(testing::kChromeDriver, folder / "chromedriver");
    const json::Value started = driver.run_async("window.__GLEANARY_INTERNALS__.invoke('start_chromedriver_service')");
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    std::ofstream(std::string(ready) + ".part") << "ready";
    fs::rename(std::string(ready) + ".part", ready);
    std::this_thread::sleep_for(120s);
    ADD_FAILURE() << "never killed";
  }

 private:
  std::string ready_;
};

const bool kChildRegistered = [] {
  const char* ready = std::getenv(kReadyVar);
  if (ready == nullptr) return false;
  ::testing::RegisterTest("WindowCleanupChild", "OpensTheWindowAndWaitsToBeKilled", nullptr,
                          nullptr, __FILE__, __LINE__,
                          [path = std::string(ready)]() -> ::testing::Test* {
                            return new WindowCleanupChild(path);
                          });
  return true;
}();

TEST(WindowCleanup, KillingTheTestProcessEndsEverythingItStarted) {
  if (const std::string missing = testing::WindowDriver::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  if (!fs::exists(testing::kChromeDriver)) GTEST_SKIP() << "chromium-driver is not installed";
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  testing::TempHome home;
  const fs::path ready = home.path() / "ready";
  const pid_t child = testing::spawn_process(
      {{fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=WindowCleanupChild.*"},
       testing::environment_with(std::string(kReadyVar) + "=" + ready.string()),
       -1,
       false,
       (home.path() / "child.out").string(),
       ""});
  ASSERT_GT(child, 0);
  bool up = false;
  for (int i = 0; i < 1200 && !up; ++i) {
    up = fs::exists(ready);
    if (!up && waitpid(child, nullptr, WNOHANG) == child) break;
    if (!up) std::this_thread::sleep_for(50ms);
  }
  if (!up) testing::end_process(child, false);
  ASSERT_TRUE(up) << testing::read_file(home.path() / "child.out");

  std::vector<pid_t> started = testing::process_tree(child);
  started.pop_back();  // the child itself, deepest first
  std::set<std::string> names;
  for (pid_t pid : started) names.insert(comm_of(pid));
  for (const char* name : {"Xvfb", "WebKitWebDriver", "gleanary", "chromedriver"}) {
    EXPECT_TRUE(names.count(name)) << name << " was not started";
  }

  testing::end_process(child, false);
  std::vector<pid_t> left = started;
  for (int i = 0; i < 300 && !left.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    std::erase_if(left, ended);
  }
  std::string described;
  for (pid_t pid : left) described += " " + std::to_string(pid) + " " + comm_of(pid);
  EXPECT_TRUE(left.empty()) << "outlived the killed test:" << described;
  testing::kill_and_reap(left);
  // Whatever came back to this process as a subreaper is reaped here.
  for (pid_t pid : started) waitpid(pid, nullptr, WNOHANG);
}

// What a session still runs after its first process ended: ended with the reaper, or left for
// the test to see once released.
TEST(SessionReaper, EndingKillsWhatTheSessionStillRunsAndReleasingLeavesIt) {
  testing::TempHome home;
  const fs::path script = home.path() / "start-and-go.sh";
  testing::write_script(script, "sleep 60 &\necho $! > \"$1\"");
  for (const bool release : {false, true}) {
    const fs::path pid_file = home.path() / (release ? "released" : "ended");
    testing::SpawnOptions options;
    options.argv = {script.string(), pid_file.string()};
    options.own_session = true;
    const pid_t first = testing::spawn_process(options);
    ASSERT_GT(first, 0);
    testing::SessionReaper session(first);
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    const pid_t left = std::stoi(testing::read_file(pid_file));
    ASSERT_FALSE(ended(left));
    if (release) {
      session.release();
    } else {
      session.end();
    }
    EXPECT_EQ(ended(left), !release) << (release ? "released" : "ended");
    testing::kill_and_reap({left});
  }
}

}  // namespace
}  // namespace gleanary::shell

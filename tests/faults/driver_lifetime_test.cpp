// The driver and its browsers against the processes around them: a long wait ends soon after
// its driver or browser dies, harnesses started together each get a driver of their own, and
// a harness killed with SIGKILL takes its driver and browsers with it, also when its group
// guard is killed with it or before it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faults/harness_process.h"
#include "faults/run_blocks.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

bool browser_installed() {
  return fs::exists(testing::kChromeDriver) && fs::exists(testing::kChromium);
}

bool running(pid_t pid) {
  auto state = testing::process_state(pid);
  return state && *state != 'Z';
}

// Waits up to `limit` until none of `pids` runs; the ones still running.
std::vector<pid_t> still_running_after(const std::vector<pid_t>& pids, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::vector<pid_t> left = pids;
  for (;;) {
    std::erase_if(left, [](pid_t pid) { return !running(pid); });
    if (left.empty() || Clock::now() >= deadline) return left;
    std::this_thread::sleep_for(100ms);
  }
}

pid_t driver_of(pid_t harness) {
  for (pid_t child : testing::children_of(harness)) {
    if (testing::process_cmdline(child).find("chromedriver") != std::string::npos) return child;
  }
  return -1;
}

// The browser's own process on `profile`, not one of its helpers.
pid_t browser_on(const std::string& profile) {
  for (pid_t pid : testing::processes_with_arg(profile)) {
    if (testing::process_cmdline(pid).find("--type=") == std::string::npos) return pid;
  }
  return -1;
}

// Reads the harness's progress events until block `block_id` has started.
bool reached(HarnessProcess& harness, const std::string& block_id, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    auto line = harness.wait_for_line(kProgressEvent, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - Clock::now()));
    if (!line) return false;
    if (Json::parse(line->substr(std::string(kProgressEvent).size()))["block_id"] == block_id) return true;
  }
  return false;
}

std::optional<Json> run_answer(HarnessProcess& harness, std::chrono::milliseconds limit) {
  auto line = harness.wait_for_line(kRunAnswer, limit);
  if (!line) return std::nullopt;
  return Json::parse(line->substr(std::string(kRunAnswer).size()));
}

// Several throw-away HOMEs at once; each moves the environment on, so they are undone in
// the reverse order.
class Homes {
 public:
  testing::TempHome& add() { return *homes_.emplace_back(std::make_unique<testing::TempHome>()); }
  ~Homes() {
    while (!homes_.empty()) homes_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<testing::TempHome>> homes_;
};

testing::HttpResponse page(const std::string& text) {
  return {200, "text/html; charset=utf-8", "<html><body><div id='item'>" + text + "</div></body></html>"};
}

class DriverLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!browser_installed()) GTEST_SKIP() << "chromium and chromium-driver are needed";
  }
  void TearDown() override {
    for (const auto& profile : profiles_) testing::kill_and_reap(testing::processes_with_arg(profile));
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  std::string prepare(const testing::TempHome& home) {
    return profiles_.emplace_back(testing::prepare_run_home(home));
  }

  std::vector<std::string> profiles_;
  testing::LoopbackServer pages_{[](const testing::HttpRequest& r) {
    return page("Item " + r.target.substr(r.target.find_last_of('/') + 1));
  }};
};

TEST_F(DriverLifetime, ALongWaitEndsSoonAfterItsDriverOrBrowserDies) {
  enum class Victim { kDriver, kBrowser };
  struct Case {
    const char* name;
    Victim victim;
    const char* told;  // what the run's message says, when the driver could still say it
  };
  for (const Case& c : {Case{"ChromeDriver killed", Victim::kDriver, ""},
                        Case{"browser killed", Victim::kBrowser, "invalid session id"}}) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    const std::string profile = prepare(home);
    HarnessProcess harness;
    Json commands = Json::array();
    commands.push_back(block("navigate", "navigate-0", {{"url", pages_.url("/page/0")}}, "wait-1", true));
    commands.push_back(block("wait_for_element", "wait-1", {{"selector", "#never"}, {"timeout", 90}}, "", false));
    harness.send(run_line(commands, "run-waiting"));
    ASSERT_TRUE(reached(harness, "wait-1", 60s)) << "the run did not get to its wait";
    std::this_thread::sleep_for(1s);  // well inside the wait's searches

    const pid_t victim = c.victim == Victim::kDriver ? driver_of(harness.pid()) : browser_on(profile);
    ASSERT_GT(victim, 0);
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    const auto killed_at = Clock::now();

    auto response = run_answer(harness, 15s);
    ASSERT_TRUE(response) << "the run did not end within 15 s of the kill";
    EXPECT_LT(Clock::now() - killed_at, 15s);
    EXPECT_EQ((*response)["success"], false);
    const std::string message = (*response)["message"];
    EXPECT_EQ(message.find("not found within"), std::string::npos) << message;
    EXPECT_NE(message.find(c.told), std::string::npos) << message;

    auto left = still_running_after(testing::processes_with_arg(profile), 5s);
    EXPECT_TRUE(left.empty()) << left.size() << " browser processes outlived the run";
    harness.close_input();
    EXPECT_TRUE(harness.wait_exit(30s));
  }
}

TEST_F(DriverLifetime, EightHarnessesStartedTogetherEachRunTheirPage) {
  constexpr int kHarnesses = 8;
  Homes homes;
  std::vector<std::unique_ptr<HarnessProcess>> harnesses;
  // Each in a HOME of its own, so no run waits for another's browser profile.
  for (int i = 0; i < kHarnesses; ++i) {
    prepare(homes.add());
    harnesses.push_back(std::make_unique<HarnessProcess>());
  }
  for (int i = 0; i < kHarnesses; ++i) {
    Json commands = Json::array();
    const std::string url = pages_.url("/page/" + std::to_string(i));
    commands.push_back(block("navigate", "navigate-0", {{"url", url}}, "extract-1", true));
    commands.push_back(block("extract_text", "extract-1", {{"selector", "#item"}}, "", false));
    harnesses[i]->send(run_line(commands, "run-" + std::to_string(i)));
  }
  for (int i = 0; i < kHarnesses; ++i) {
    SCOPED_TRACE("harness " + std::to_string(i));
    auto response = run_answer(*harnesses[i], 120s);
    ASSERT_TRUE(response) << "no answer";
    EXPECT_EQ((*response)["success"], true) << response->dump();
    EXPECT_EQ((*response)["data"]["extracted_data"], "Item " + std::to_string(i));
  }
  for (auto& harness : harnesses) harness->close_input();
  for (auto& harness : harnesses) EXPECT_TRUE(harness->wait_exit(30s));
  for (const auto& profile : profiles_) {
    auto left = still_running_after(testing::processes_with_arg(profile), 5s);
    EXPECT_TRUE(left.empty()) << left.size() << " browser processes left on " << profile;
  }
}

pid_t guard_of(pid_t harness) {
  for (pid_t child : testing::children_of(harness)) {
    if (testing::process_cmdline(child).find("gleanary-group-guard") != std::string::npos) return child;
  }
  return -1;
}

// Kills the harness, its group guard or both mid-run: whatever is killed, and in whichever
// order, no driver or browser is left 5 s after the harness has gone.
TEST_F(DriverLifetime, AHarnessKilledMidRunTakesItsDriverAndBrowsersWithIt) {
  enum class Kill { kHarness, kHarnessAndGuardAtOnce, kGuardThenHarness };
  struct Case {
    const char* name;
    Kill kill;
  };
  for (const Case& c : {Case{"the harness alone", Kill::kHarness},
                        Case{"the harness and its guard in one go", Kill::kHarnessAndGuardAtOnce},
                        Case{"the guard first, then the harness", Kill::kGuardThenHarness}}) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    const std::string profile = prepare(home);
    HarnessProcess harness;
    Json commands = Json::array();
    commands.push_back(block("navigate", "navigate-0", {{"url", pages_.url("/page/0")}}, "sleep-1", true));
    commands.push_back(block("sleep", "sleep-1", {{"duration", 60}}, "", false));
    harness.send(run_line(commands, "run-orphaned"));
    ASSERT_TRUE(reached(harness, "sleep-1", 60s)) << "the run did not get to its pause";

    const pid_t driver = driver_of(harness.pid());
    const pid_t guard = guard_of(harness.pid());
    ASSERT_GT(driver, 0);
    ASSERT_GT(guard, 0);
    ASSERT_GT(browser_on(profile), 0);
    // Everything the harness started, and the browser helpers that left its tree.
    std::vector<pid_t> started = testing::process_tree(harness.pid());
    std::erase(started, harness.pid());
    for (pid_t pid : testing::processes_with_arg(profile)) {
      if (std::find(started.begin(), started.end(), pid) == started.end()) started.push_back(pid);
    }

    switch (c.kill) {
      case Kill::kHarness:
        ASSERT_EQ(::kill(harness.pid(), SIGKILL), 0);
        break;
      case Kill::kHarnessAndGuardAtOnce:
        // As `pkill -9 gleanary` does: neither lives to see the other die.
        ASSERT_EQ(::kill(guard, SIGKILL), 0);
        ASSERT_EQ(::kill(harness.pid(), SIGKILL), 0);
        break;
      case Kill::kGuardThenHarness:
        ASSERT_EQ(::kill(guard, SIGKILL), 0);
        ASSERT_TRUE(still_running_after({guard}, 5s).empty()) << "the guard did not end";
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(running(driver)) << "the driver ended with its guard while the harness runs";
        ASSERT_GT(browser_on(profile), 0) << "the browser ended with the guard while the harness runs";
        ASSERT_EQ(::kill(harness.pid(), SIGKILL), 0);
        break;
    }
    ASSERT_TRUE(harness.wait_exit(5s));

    auto left = still_running_after(started, 5s);
    std::string named;
    for (pid_t pid : left) named += " " + std::to_string(pid) + ":" + testing::process_cmdline(pid).substr(0, 60);
    EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the killed harness:" << named;
  }
}

}  // namespace
}  // namespace gleanary::faults

// ChromeDriver killed with SIGKILL in the middle of a run: the run answers within 5 s with a
// failure that names the step that could no longer reach the browser, and no browser process
// or unreaped driver is left behind.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "faults/harness_process.h"
#include "faults/run_blocks.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// navigate, then (sleep 1 s, extract_text) six times.
Json workflow(const std::string& url) {
  Json commands = Json::array();
  commands.push_back(block("navigate", "navigate-0", {{"url", url}}, "sleep-1", true));
  for (int i = 1; i <= 6; ++i) {
    const std::string after = i < 6 ? "sleep-" + std::to_string(i + 1) : "";
    commands.push_back(block("sleep", "sleep-" + std::to_string(i), {{"duration", 1}},
                             "extract-" + std::to_string(i), false));
    commands.push_back(
        block("extract_text", "extract-" + std::to_string(i), {{"selector", "#item"}}, after, false));
  }
  return commands;
}

void reap_children() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

class DriverKilled : public ::testing::Test {
 protected:
  // Browsers orphaned by the killed driver come back here, where the test can see them
  // and, after the checks, end them.
  void SetUp() override { profile_ = testing::prepare_run_home(home_); }
  void TearDown() override {
    testing::kill_and_reap(testing::processes_with_arg(profile_));
    reap_children();
  }

  testing::TempHome home_;
  std::string profile_;
  testing::LoopbackServer pages_{[](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html; charset=utf-8",
                                 "<html><body><div id='item'>Item</div></body></html>"};
  }};
};

TEST_F(DriverKilled, TheRunFailsAtTheNextStepAndLeavesNoBrowserOrZombie) {
  if (!fs::exists("/usr/bin/chromedriver") || !fs::exists("/usr/bin/chromium")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed";
  }
  HarnessProcess harness;
  harness.send(run_line(workflow(pages_.url("/page")), "run-killed"));

  // The first extract has read the page: the browser is up and the driver in use.
  bool pausing = false;
  const std::string event_prefix = "EVENT scrapper-progress ";
  while (!pausing) {
    auto line = harness.wait_for_line(event_prefix, 60s);
    ASSERT_TRUE(line) << "the run did not get to its second pause";
    pausing = Json::parse(line->substr(event_prefix.size()))["block_id"] == "sleep-2";
  }
  std::vector<pid_t> drivers;
  for (pid_t child : testing::children_of(harness.pid())) {
    if (testing::process_cmdline(child).find("chromedriver") != std::string::npos) drivers.push_back(child);
  }
  ASSERT_EQ(drivers.size(), 1u);
  const pid_t driver = drivers.front();
  ASSERT_FALSE(testing::processes_with_arg(profile_).empty()) << "no browser on the run's profile";
  ASSERT_EQ(::kill(driver, SIGKILL), 0);
  const auto killed_at = std::chrono::steady_clock::now();

  auto answer = harness.wait_for_line("OK execute_scrapper_commands ", 5s);
  ASSERT_TRUE(answer) << "no answer within 5 s of the kill";
  Json response = Json::parse(answer->substr(std::string("OK execute_scrapper_commands ").size()));
  EXPECT_EQ(response["success"], false);
  const std::string message = response["message"];
  EXPECT_FALSE(message.empty());
  const auto& logs = response["data"]["execution_logs"];
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().get<std::string>().rfind("❌ [", 0), 0u) << logs.back();

  // The failed step's event names the block and command that met the dead driver.
  Json failed;
  for (const auto& line : harness.seen()) {
    if (line.rfind(event_prefix, 0) != 0) continue;
    Json event = Json::parse(line.substr(event_prefix.size()));
    if (event["status"] == "failed") failed = event;
  }
  ASSERT_FALSE(failed.is_null()) << "no failed progress event";
  EXPECT_EQ(failed["block_id"], "extract-2");
  EXPECT_EQ(failed["command_name"], "extract_text");
  EXPECT_EQ(failed["message"], "extract_text failed: " + message);

  // Within the same 5 s: the driver reaped by the app, no browser left on the profile.
  bool zombie = true;
  std::vector<pid_t> browsers;
  while (std::chrono::steady_clock::now() - killed_at < 5s) {
    auto state = testing::process_state(driver);
    zombie = state && *state == 'Z';
    browsers = testing::processes_with_arg(profile_);
    if (!zombie && browsers.empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(zombie) << "the killed ChromeDriver " << driver << " was never reaped";
  EXPECT_TRUE(browsers.empty()) << browsers.size() << " browser processes outlived their driver";

  harness.close_input();
  EXPECT_TRUE(harness.wait_exit(30s));
}

}  // namespace
}  // namespace gleanary::faults

// A driver whose reply is larger than the harness can hold: the run answers with an error,
// the harness stays up, and the next run gets the browser profile at once.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "faults/harness_process.h"
#include "faults/run_blocks.h"
#include "support/browser_processes.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The harness with the stand-in driver where it looks for the driver it installed.
void install_oversized_driver(const testing::TempHome& home) {
  const fs::path folder = home.data_home() / "com.gleanary.app" / "chromedriver";
  fs::create_directories(folder);
  fs::create_symlink(GLEANARY_OVERSIZED_DRIVER, folder / "chromedriver");
}

std::string navigate_run(const std::string& session_id) {
  Json commands = Json::array();
  commands.push_back(block("navigate", "navigate-0", {{"url", "http://127.0.0.1:9/page"}}, "", true));
  return run_line(commands, session_id);
}

std::optional<Json> run_answer(HarnessProcess& harness, std::chrono::milliseconds limit) {
  auto line = harness.wait_for_line(kRunAnswer, limit);
  if (!line) return std::nullopt;
  return Json::parse(line->substr(std::string(kRunAnswer).size()));
}

TEST(OversizedReply, TheRunFailsWithItsReasonAndTheNextRunStartsAtOnce) {
  if (!fs::exists(testing::kChromium)) GTEST_SKIP() << "a browser to find is needed";
  struct Case {
    const char* name;
    const char* reply_bytes;  // the navigation's reply
    const char* address_space;  // the harness's limit, or none
    const char* told;           // in the run's message
  };
  const Case cases[] = {
      // Refused on the way in, long before memory runs out.
      {"8 GiB", "8589934592", nullptr, "WebDriver reply larger than 256 MiB"},
      // Within the size limit, but beyond what the harness may allocate: whichever copy of
      // it fails, the run says why rather than leaving its caller waiting.
      {"240 MiB in 640 MiB of address space", "251658240", "671088640", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    install_oversized_driver(home);
    std::vector<std::string> wrapper{"env", std::string("GLEANARY_FAKE_REPLY_BYTES=") + c.reply_bytes,
                                     "MALLOC_ARENA_MAX=2"};
    if (c.address_space) wrapper.insert(wrapper.end(), {"prlimit", std::string("--as=") + c.address_space});
    HarnessProcess harness(wrapper);

    harness.send(navigate_run("run-oversized"));
    auto failed = run_answer(harness, 60s);
    ASSERT_TRUE(failed) << "the run was never answered";
    EXPECT_EQ((*failed)["success"], false);
    const std::string message = (*failed)["message"];
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.find(c.told), std::string::npos) << message;

    // The stand-in answers this navigation at once; the profile must be free as well.
    const auto next_sent = Clock::now();
    harness.send(navigate_run("run-after"));
    auto next = run_answer(harness, 10s);
    ASSERT_TRUE(next) << "the next run did not end within 10 s";
    EXPECT_LT(Clock::now() - next_sent, 5s);
    EXPECT_EQ((*next)["success"], true) << next->dump();

    harness.close_input();
    EXPECT_TRUE(harness.wait_exit(30s));
  }
}

}  // namespace
}  // namespace gleanary::faults

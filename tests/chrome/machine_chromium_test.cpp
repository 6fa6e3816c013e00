// What the machine's own Chromium and chromium-driver answer: these start the real programs.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "chrome/chrome_search.h"
#include "chrome/distribution_driver.h"
#include "db/invoke_session.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;

TEST(ChromeVersion, RealChromiumGivesADottedNumber) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  auto version = get_chrome_version("/usr/bin/chromium");
  ASSERT_TRUE(version.ok()) << version.error();
  // regex_match has to cover the whole string, so a product name, a space or a trailing newline
  // left in the version would fail here.
  EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << *version;

  auto text = get_chrome_version_text();
  ASSERT_TRUE(text.ok()) << text.error();
  // This call is given no path and finds the browser itself, so it must arrive at the same
  // version.
  EXPECT_EQ(*text, *version);
}

// Through the harness in a fresh HOME.
TEST(DistributionDriver, AFreshHomeWithTheMachinesDriverNeedsNoDownload) {
  const fs::path driver = "/usr/lib/chromium/chromedriver";
  auto chrome = find_chrome_executable();
  auto chrome_version = chrome ? get_chrome_version(*chrome) : gleanary::Result<std::string>(gleanary::make_error("none"));
  auto driver_version = get_chromedriver_version(driver);
  if (!chrome_version || !driver_version || major_version(*chrome_version) != major_version(*driver_version)) {
    GTEST_SKIP() << "chromium and a chromium-driver of its major version are needed";
  }
  gleanary::testing::TempHome home;
  // Both commands run in one session against an empty home, so the versions in the replies can
  // come only from the machine's programs, which were asked above.
  auto session = gleanary::db::test::run_invoke(
      home.path(), {"check_chromedriver_needs_update", "get_chromedriver_installation_info"});
  ASSERT_EQ(session.replies.size(), 2u);
  EXPECT_EQ(session.replies[0].body, "false");
  EXPECT_EQ(session.replies[1].body,
            R"({"is_installed":true,"chromedriver_version":")" + *driver_version +
                R"(","chrome_version":")" + *chrome_version + R"(","needs_update":false})");
  bool named = false;
  // The line may appear anywhere among the session's other output, so its position is not checked.
  for (const auto& line : session.other_lines) named |= line == "Using the system ChromeDriver at: " + driver.string();
  EXPECT_TRUE(named);
  // is_empty throws for a path that does not exist, so this also shows that the commands created
  // the folder while putting nothing into it.
  EXPECT_TRUE(fs::is_empty(home.data_home() / "com.gleanary.app/chromedriver"));
}

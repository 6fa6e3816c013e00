// The start-up gate and the Chrome set-up dialog in the real window.
#include <fstream>

#include "chrome/chrome_search.h"
#include "chrome/distribution_driver.h"
#include "chrome/http_server.h"
#include "chrome/zip_builder.h"
#include "e2e/page_fixture.h"
#include "support/files.h"

namespace gleanary::e2e {
namespace {
namespace fs = std::filesystem;

TEST_F(PageE2E, WithChromeAndACurrentDriverTheMainScreenOpensWithoutStartingTheDriver) {
  start_app();
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[role=dialog]');").get<bool>());
  // The driver start would search for the executable first; it never ran.
  EXPECT_EQ(program_output().find("Searching for ChromeDriver executable..."), std::string::npos);
  EXPECT_EQ(native_ok("get_chromedriver_status"), "ChromeDriver is not running");
}

class SetupE2E : public PageE2E {
 protected:
  bool with_current_driver() const override { return false; }

  std::string chrome_version() {
    auto chrome = chrome::find_chrome_executable();
    auto version = chrome ? chrome::get_chrome_version(*chrome) : Result<std::string>(make_error("none"));
    return version ? *version : "";
  }
};

TEST_F(SetupE2E, AnOutdatedDriverIsOfferedAnUpdate) {
  ASSERT_TRUE(install_current_driver_record(home_));
  const fs::path record = home_.data_home() / "com.gleanary.app/chromedriver/installation.json";
  json::Value old = json::Value::parse(std::ifstream(record));
  old["chrome_version"] = "1.0.0.0";
  std::ofstream(record) << old.dump(2);

  launch_app();
  ASSERT_TRUE(page_text_has("Chrome Setup Required"));
  ASSERT_TRUE(page_text_has("ChromeDriver needs to be updated to match your Chrome version."));
  EXPECT_TRUE(page_text_has("Chrome detected: " + chrome_version()));
  EXPECT_TRUE(driver_.wait_for("[...document.querySelectorAll('[role=dialog] button')].some((b) => b.textContent.trim() === 'Update ChromeDriver')"));

  // Skipping leaves the set-up screen with no way on.
  click_text("[role=dialog] button", "Close");
  ASSERT_TRUE(driver_.wait_for("!document.querySelector('[role=dialog]')"));
  EXPECT_TRUE(page_text_has("Setting up Chrome and ChromeDriver..."));
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[data-testid=header-title]');").get<bool>());
}

TEST_F(SetupE2E, TheDistributionsDriverOpensAFreshHomeOnTheMainScreenWithoutNetwork) {
  const std::string version = chrome_version();
  auto driver = chrome::get_chromedriver_version("/usr/lib/chromium/chromedriver");
  if (version.empty() || !driver || chrome::major_version(*driver) != chrome::major_version(version)) {
    GTEST_SKIP() << "chromium and a chromium-driver of its major version are needed";
  }
  chrome_test::HttpServer index;  // would see any download attempt
  index.set("/index.json", {200, R"({"versions":[]})", "application/json"});
  setenv("GLEANARY_CFT_INDEX_URL", index.url("/index.json").c_str(), 1);
  start_app();
  unsetenv("GLEANARY_CFT_INDEX_URL");
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[role=dialog]');").get<bool>());
  EXPECT_NE(program_output().find("Using the system ChromeDriver at: /usr/lib/chromium/chromedriver"),
            std::string::npos);
  EXPECT_EQ(index.body_bytes_sent(), 0u);
  EXPECT_TRUE(fs::is_empty(home_.data_home() / "com.gleanary.app/chromedriver"));
}

// Debian upgrades chromium and chromium-driver together: a driver downloaded before the
// upgrade, and its record, are of the old major version. Offline, the distribution's driver
// takes over, for the set-up check and for the runs, and the record is left as it was.
TEST_F(SetupE2E, AfterABrowserUpgradeTheDistributionsDriverTakesOverFromAnOldDownloadOffline) {
  const std::string version = chrome_version();
  auto driver = chrome::get_chromedriver_version("/usr/lib/chromium/chromedriver");
  if (version.empty() || !driver || chrome::major_version(*driver) != chrome::major_version(version)) {
    GTEST_SKIP() << "chromium and a chromium-driver of its major version are needed";
  }
  const std::string old_version = std::to_string(std::stoi(std::string(chrome::major_version(version))) - 1) + ".0.6045.105";
  const fs::path folder = home_.data_home() / "com.gleanary.app/chromedriver";
  const fs::path old_driver = folder / "chromedriver";
  const fs::path started = home_.path() / "old-driver-started";
  testing::write_script(old_driver, "case \"$1\" in --version) echo 'ChromeDriver " + old_version +
                                        " (0a1b-refs/branch-heads/1@{#1})';; *) touch " + started.string() + ";; esac");
  json::Value record = {{"chrome_version", old_version},
                        {"chromedriver_version", old_version},
                        {"chromedriver_path", old_driver.string()},
                        {"installed_at", "2025-01-01T00:00:00Z"}};
  std::ofstream(folder / "installation.json") << record.dump(2);
  const std::string record_text = testing::read_file(folder / "installation.json");
  chrome_test::HttpServer index;  // would see any download attempt
  index.set("/index.json", {200, R"({"versions":[]})", "application/json"});
  setenv("GLEANARY_CFT_INDEX_URL", index.url("/index.json").c_str(), 1);

  start_app();
  unsetenv("GLEANARY_CFT_INDEX_URL");
  EXPECT_FALSE(driver_.run_sync("return !!document.querySelector('[role=dialog]');").get<bool>());
  EXPECT_EQ(native_ok("check_chromedriver_needs_update"), false);
  EXPECT_EQ(native_ok("get_chromedriver_installation_info")["needs_update"], false);

  const json::Value start = native_ok("start_chromedriver_service");
  EXPECT_TRUE(start.is_string() && start.get<std::string>().starts_with("✅ ChromeDriver started successfully")) << start.dump();
  EXPECT_NE(program_output().find("using the system ChromeDriver " + *driver + " at: /usr/lib/chromium/chromedriver"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(started));
  native_ok("stop_chromedriver_service");
  EXPECT_EQ(index.body_bytes_sent(), 0u);
  EXPECT_EQ(testing::read_file(folder / "installation.json"), record_text);
}

TEST_F(SetupE2E, ADownloadFromTheIndexCompletesTheSetupAndOpensTheApplication) {
  const std::string version = chrome_version();
  ASSERT_FALSE(version.empty());
  // A record made for another build of the browser's major version: a download is demanded
  // even though the machine has the distribution's driver, which only stands in for a
  // record whose driver is gone or of another major version.
  const fs::path folder = home_.data_home() / "com.gleanary.app/chromedriver";
  testing::write_script(folder / "chromedriver", "echo 'ChromeDriver " + version + "'");
  json::Value record = {{"chrome_version", std::string(chrome::major_version(version)) + ".0.0.0"},
                        {"chromedriver_version", version},
                        {"chromedriver_path", (folder / "chromedriver").string()},
                        {"installed_at", "2025-01-01T00:00:00Z"}};
  std::ofstream(folder / "installation.json") << record.dump(2);
  chrome_test::HttpServer server;
  json::Value item = {{"platform", "linux64"}, {"url", server.url("/driver.zip")}};
  json::Value index = {{"versions", json::Value::array({{{"version", version}, {"downloads", {{"chromedriver", json::Value::array({item})}}}}})}};
  server.set("/index.json", {200, index.dump(), "application/json"});
  // A driver that exits at once: the set-up completes, the driver start then fails.
  server.set("/driver.zip", {200, chrome_test::make_zip({{"chromedriver-linux64/chromedriver", "#!/bin/sh\nexit 1\n"}})});
  setenv("GLEANARY_CFT_INDEX_URL", server.url("/index.json").c_str(), 1);

  launch_app();
  ASSERT_TRUE(page_text_has("ChromeDriver needs to be updated to match your Chrome version."));
  click_text("[role=dialog] button", "Update ChromeDriver");
  EXPECT_TRUE(page_text_has("Setup complete!"));
  EXPECT_TRUE(main_screen_shown());
  EXPECT_EQ(alert_text().rfind("Failed to start ChromeDriver: ", 0), 0u);
  answer_alert(true);
  // The negative check of the first test reads the same output.
  EXPECT_NE(program_output().find("Searching for ChromeDriver executable..."), std::string::npos);
  EXPECT_TRUE(fs::exists(home_.data_home() / "com.gleanary.app/chromedriver/installation.json"));
  unsetenv("GLEANARY_CFT_INDEX_URL");
}

}  // namespace
}  // namespace gleanary::e2e

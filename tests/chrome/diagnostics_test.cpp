/*
 * Tests the text that lists the application's folders, the JSON summary of the Chrome searches and
 * the command handlers that wrap such answers as JSON. The folders come from the temp home and an
 * application handle, the searches from a PATH of fake scripts. The handler test counts on no
 * driver having been started in the process.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/handlers_chrome.h"
#include "chrome/diagnostics.h"
#include "chrome_test_support.h"
#include "json/writer.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;
using gleanary::chrome_test::FolderAppHandle;
using gleanary::chrome_test::NoFolderAppHandle;
using gleanary::chrome_test::nowhere;
using gleanary::chrome_test::ScopedPath;
using gleanary::chrome_test::write_script;

TEST(DebugAppDataPaths, ListsTheFoldersAndCreatesNothing) {
  gleanary::testing::TempHome home;
  FolderAppHandle app;
  // In the expected text the state folder is the local data dir and the data folder the roaming
  // one.
  std::string data = home.data_home().string(), state = home.state_home().string();
  std::string app_dir = data + "/com.gleanary.app";

  auto text = gleanary::chrome::debug_app_data_paths(app);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "App data dir: " + app_dir +
                       "\nChromeDriver dir: " + app_dir + "/chromedriver" +
                       "\nChromeDriver path: " + app_dir + "/chromedriver/chromedriver (exists: false)" +
                       "\nLocal data dir: " + state +
                       "\nRoaming data dir: " + data +
                       "\nPossible path 1: " + state + "/com.gleanary.app/chromedriver/chromedriver (exists: false)" +
                       "\nPossible path 2: " + app_dir + "/chromedriver/chromedriver (exists: false)");
  EXPECT_FALSE(fs::exists(app_dir));

  write_script(app_dir + "/chromedriver/chromedriver", "exit 0");
  // Without these two variables no local folder can be named: its line says Not found and the
  // "Possible path 1" line disappears, while path 2 keeps its number. The driver written just
  // above turns both remaining checks to true.
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(*gleanary::chrome::debug_app_data_paths(app),
            "App data dir: " + app_dir +
                "\nChromeDriver dir: " + app_dir + "/chromedriver" +
                "\nChromeDriver path: " + app_dir + "/chromedriver/chromedriver (exists: true)" +
                "\nLocal data dir: Not found" +
                "\nRoaming data dir: " + data +
                "\nPossible path 2: " + app_dir + "/chromedriver/chromedriver (exists: true)");

  NoFolderAppHandle no_folder;
  // A failing handle ends the report; its reason is kept behind a prefix.
  EXPECT_EQ(gleanary::chrome::debug_app_data_paths(no_folder).error(), "Failed to get app data directory: unknown data directory");
}

TEST(ChromeInfo, ReportsEachSearchByItsKey) {
  gleanary::testing::TempHome home;
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  {
    ScopedPath path(bin.string());
    auto info = get_chrome_info(nowhere());
    const std::string none = "Chrome binary not found on system. Please install Google Chrome or Chromium.";
    // Without a Chrome the version entry repeats the binary search's error, and no path key
    // appears.
    EXPECT_EQ(info, (gleanary::json::Value{
                        {"chrome_error", none},
                        {"version_error", none},
                        {"chromedriver_error",
                         "ChromeDriver not found. Please install ChromeDriver or ensure it's in your PATH."}}));
  }
  // The script prints no number, so the version becomes "unknown" under chrome_version and is not
  // an error.
  write_script(bin / "chromium", "echo Chromium");
  write_script(bin / "chromedriver", "exit 0");
  ScopedPath path(bin.string());
  auto info = get_chrome_info(nowhere());
  EXPECT_EQ(info, (gleanary::json::Value{{"chrome_path", (bin / "chromium").string()},
                                         {"chrome_version", "unknown"},
                                         {"chromedriver_path", (bin / "chromedriver").string()}}));
}

TEST(ChromeCommands, AnswerCompactJson) {
  gleanary::testing::TempHome home;
  FolderAppHandle app;
  // Values come back as JSON text, so a string carries its quotes and an empty answer is null;
  // errors are compared as plain text without quotes.
  EXPECT_EQ(*gleanary::app::stop_chromedriver(), "null");
  EXPECT_EQ(*gleanary::app::get_chromedriver_status(), "\"ChromeDriver is not running\"");
  EXPECT_EQ(*gleanary::app::stop_chromedriver_service(), "\"ChromeDriver was not running\"");
  EXPECT_EQ(gleanary::app::get_chromedriver_service_url().error(), "ChromeDriver service is not running");
  EXPECT_EQ(gleanary::app::get_chromedriver_installation_path(app).error(),
            "ChromeDriver installation not found: ChromeDriver not installed");
  auto debug = gleanary::app::debug_app_data_paths(app);
  ASSERT_TRUE(debug.ok());
  // One quote plus the 14 characters of "App data dir: " make 15. The line break further on must
  // be the two characters backslash and n, as JSON demands inside a string.
  EXPECT_EQ(debug->substr(0, 15), "\"App data dir: ");
  EXPECT_NE(debug->find("\\nChromeDriver dir: "), std::string::npos);
}

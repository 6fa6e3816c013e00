// The persistent profile's commands on a throw-away home.
#include "scrapper/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "chrome/chrome_search.h"
#include "scrapper/session_setup.h"
#include "support/temp_home.h"

namespace gleanary::scrapper {
namespace {

namespace fs = std::filesystem;

// Runs the info, clear and open commands on a temporary home and checks the texts and folders they
// leave. The info and clear tests build profile files with touch and read the report back. The
// open tests put a shell script named google-chrome first on PATH; it writes its arguments to a
// file, which the test waits for and compares with the expected command line. Failures come from a
// replaced finder function or from a plain file placed where a folder is needed.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(BrowserProfile, FreshFoldersReportTwoKeysAndClearLeavesThemMissing) {
  testing::TempHome home;
  const auto profile = browser_profile_dir();
  json::Value info = get_browser_session_info();
  // A missing folder gives just the path and the exists flag; the three has_ keys join them once
  // the folder exists, which makes five.
  EXPECT_EQ(info.size(), 2u);
  EXPECT_EQ(info["user_data_path"], profile.string());
  EXPECT_EQ(info["profile_exists"], "false");

  // Clearing a profile that was never made is a success and does not create the folder.
  auto cleared = clear_browser_session();
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(*cleared, "Browser session cleared successfully");
  EXPECT_FALSE(fs::exists(profile));
}

TEST(BrowserProfile, InfoReportsTheDataFilesAndClearEmptiesTheFolder) {
  testing::TempHome home;
  const auto profile = browser_profile_dir();
  touch(profile / "Default" / "Bookmarks");
  fs::create_directories(profile / "Default" / "History");  // a folder counts too
  touch(profile / "Local State");

  json::Value info = get_browser_session_info();
  EXPECT_EQ(info.size(), 5u);
  EXPECT_EQ(info["profile_exists"], "true");
  EXPECT_EQ(info["has_bookmarks"], "true");
  EXPECT_EQ(info["has_cookies"], "false");
  EXPECT_EQ(info["has_history"], "true");
  for (const auto& [key, value] : info.items()) EXPECT_TRUE(value.is_string()) << key;

  ASSERT_TRUE(clear_browser_session().ok());
  EXPECT_TRUE(fs::is_directory(profile));
  EXPECT_TRUE(fs::is_empty(profile));
  info = get_browser_session_info();
  // Clearing empties the folder but keeps it, so the report still says it exists while the data
  // flags go back to "false".
  EXPECT_EQ(info["profile_exists"], "true");
  EXPECT_EQ(info["has_bookmarks"], "false");
  EXPECT_EQ(info["has_cookies"], "false");
  EXPECT_EQ(info["has_history"], "false");
}

class OpenBrowserSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Kept for TearDown, since install_fake_chrome changes PATH for the whole process and later
    // tests would inherit it.
    saved_path_ = path ? path : "";
    bin_ = home_.path() / "bin";
    fs::create_directories(bin_);
    // A profile path with a space must still arrive as one argument.
    setenv("XDG_STATE_HOME", (home_.path() / "local state").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // A google-chrome first on PATH that writes its arguments, one a line, to `out`.
  void install_fake_chrome(const fs::path& out) {
    const auto script = bin_ / "google-chrome";
    // The script writes to a .tmp name and renames it at the end. wait_for_file goes by existence
    // alone, so without the rename it could read a half-written list.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string()
                          << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  }

  static std::string wait_for_file(const fs::path& path) {
    // Gives the started process up to 5 s. If the file never appears the result is empty text, and
    // the caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempHome home_;
  fs::path bin_;
  std::string saved_path_;
};

TEST_F(OpenBrowserSession, StartsChromeOnTheProfileWithoutDisablingWebSecurity) {
  const auto out = home_.path() / "args.txt";
  install_fake_chrome(out);
  auto opened = open_browser_session();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(*opened, "Browser session opened with persistent profile");
  const auto profile = browser_profile_dir();
  EXPECT_TRUE(fs::is_directory(profile));
  std::string expected = "--user-data-dir=" + profile.string() +
                         "\n--profile-directory=Default\n--remote-debugging-port=9222\n"
                         "--disable-features=VizDisplayCompositor\n--no-first-run\n"
                         "--new-window\n";
  // Chrome refuses to run as root with its sandbox on, so the expected command line depends on who
  // runs the test.
  if (::geteuid() == 0) expected += "--no-sandbox\n";
  EXPECT_EQ(wait_for_file(out), expected);

  // Every call starts one more Chrome with the same command line.
  fs::remove(out);
  // The first output was removed above; otherwise the wait would return at once with the old
  // arguments.
  ASSERT_TRUE(open_browser_session().ok());
  EXPECT_EQ(wait_for_file(out), expected);
}

TEST_F(OpenBrowserSession, WithoutChromeFailsAndCreatesNothing) {
  // The finder fails before the profile folder is made, so a machine without Chrome is left
  // unchanged.
  auto opened = open_browser_session([]() -> Result<fs::path> {
    return make_error(
        "Chrome binary not found on system. Please install Google Chrome or Chromium.");
  });
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            "Chrome binary not found on system. Please install Google Chrome or Chromium.");
  EXPECT_FALSE(fs::exists(browser_profile_dir()));
}

TEST_F(OpenBrowserSession, AChromeThatCannotStartIsReported) {
  const auto missing = home_.path() / "no-such-chrome";
  // The finder succeeds with a path that does not exist, so the error comes from the launch itself
  // and carries the system's text.
  auto opened = open_browser_session([&]() -> Result<fs::path> { return missing; });
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Failed to launch browser: No such file or directory");
}

TEST_F(OpenBrowserSession, AProfileFolderThatCannotBeMadeIsTheBareSystemText) {
  const auto out = home_.path() / "args.txt";
  install_fake_chrome(out);
  touch(home_.path() / "local state");  // a file where the base folder should be
  auto opened = open_browser_session();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Not a directory");
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace gleanary::scrapper

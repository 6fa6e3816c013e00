/*
 * Tests how Chrome and its driver are located and how a version is read, using small shell scripts
 * in place of the real programs. PATH holds nothing but a temp folder, and nowhere() empties the
 * fixed search places unless a test adds its own, so an installed Chrome cannot affect the
 * outcome. get_chrome_version runs the path it is given, while get_chrome_version_text first
 * searches for a Chrome and then reads its version.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "chrome/chrome_search.h"
#include "chrome_test_support.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace gleanary::chrome;
using gleanary::chrome_test::nowhere;
using gleanary::chrome_test::ScopedPath;
using gleanary::chrome_test::write_script;

// Exactly one of `version` and `error` is set, the other being null; `version_text` is set in
// every case.
struct VersionCase {
  const char* name;
  const char* script;
  const char* version;       // get_chrome_version's answer, or
  const char* error;         // its error
  const char* version_text;  // get_chrome_version_text's answer
};

// GoogleTest finds this by its name and argument type, and prints the case name instead of raw
// bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class ChromeVersionOutput : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ChromeVersionOutput, IsReadAsTheSystemDoes) {
  const VersionCase& c = GetParam();
  gleanary::testing::TempHome home;
  fs::path bin = home.path() / "bin";
  write_script(bin / "google-chrome", c.script);
  // The scripts get by with shell built-ins, because this PATH offers no other program.
  ScopedPath path(bin.string());

  auto version = get_chrome_version(bin / "google-chrome");
  if (c.version) {
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(*version, c.version);
  } else {
    ASSERT_FALSE(version.ok()) << *version;
    EXPECT_EQ(version.error(), c.error);
  }
  // Asked in the failing cases too: output without a usable number gives "unknown" here, where
  // get_chrome_version reports an error.
  auto text = get_chrome_version_text(nowhere());
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, c.version_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChromeVersionOutput,
    ::testing::Values(
        VersionCase{"ProductVersionFirst",
                    R"sh(case "$1" in --product-version) echo 120.0.6099.109;; *) echo "Google Chrome 1.2.3.4";; esac)sh",
                    "120.0.6099.109", nullptr, "1.2.3.4"},
        // Debian's line ends in "(bookworm)": the number is taken, not the last word.
        VersionCase{"DebianLineWithoutProductVersion",
                    R"sh([ "$1" = --product-version ] && exit 1; echo "Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)")sh",
                    "156.0.8078.149", nullptr, "156.0.8078.149"},
        VersionCase{"ProductVersionThatIsNoNumberFallsThrough",
                    R"sh([ "$1" = --product-version ] && { echo hello; exit 0; }; echo "Google Chrome 121.0.6167.85 ")sh",
                    "121.0.6167.85", nullptr, "121.0.6167.85"},
        VersionCase{"EmptyOutput", "exit 0", nullptr, "Empty version output from Chrome", "unknown"},
        VersionCase{"NoVersionNumber", R"sh(echo "Google Chrome")sh", nullptr,
                    "Could not parse Chrome version", "unknown"},
        VersionCase{"NotUtf8", R"sh([ "$1" = --product-version ] && exit 1; printf 'Chrome\377 1.2.3\n')sh",
                    nullptr, "Failed to parse Chrome version output: invalid utf-8 sequence of 1 bytes from index 6",
                    "1.2.3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChromeVersion, AChromeThatCannotStartIsTheSystemsError) {
  auto version = get_chrome_version("/nonexistent/chrome");
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error(), "Failed to get Chrome version: No such file or directory");
}

TEST(ChromeSearch, FindsAFakeChromeOnPathAndReportsNoneWithoutOne) {
  gleanary::testing::TempHome home;
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  {
    // With an empty folder each search gives its own error text; the version text passes on the
    // one from find_chrome_binary.
    ScopedPath path(bin.string());
    auto exe = find_chrome_executable(nowhere());
    ASSERT_FALSE(exe.ok());
    EXPECT_EQ(exe.error(), "Chrome not found on system");
    auto binary = find_chrome_binary(nowhere());
    ASSERT_FALSE(binary.ok());
    EXPECT_EQ(binary.error(),
              "Chrome binary not found on system. Please install Google Chrome or Chromium.");
    auto text = get_chrome_version_text(nowhere());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), binary.error());
    auto driver = find_chromedriver_binary(nowhere());
    ASSERT_FALSE(driver.ok());
    EXPECT_EQ(driver.error(),
              "ChromeDriver not found. Please install ChromeDriver or ensure it's in your PATH.");
  }

  write_script(bin / "chrome", "echo 'Chrome 2.0.0.1'");
  write_script(bin / "google-chrome", "echo 'Google Chrome 1.0.0.1'");
  write_script(bin / "chromedriver", "exit 0");
  ScopedPath path(bin.string());
  auto exe = find_chrome_executable(nowhere());
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_EQ(*exe, bin / "google-chrome");
  auto binary = find_chrome_binary(nowhere());
  ASSERT_TRUE(binary.ok());
  EXPECT_EQ(*binary, bin / "google-chrome");
  auto text = get_chrome_version_text(nowhere());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "1.0.0.1");
  auto driver = find_chromedriver_binary(nowhere());
  ASSERT_TRUE(driver.ok());
  EXPECT_EQ(*driver, bin / "chromedriver");
}

TEST(ChromeSearch, CommonPathsComeBeforePathAndFixedPathsAfterIt) {
  gleanary::testing::TempHome home;
  fs::path bin = home.path() / "bin", opt = home.path() / "opt";
  write_script(bin / "chromium", "exit 0");
  write_script(opt / "chrome", "exit 0");
  ScopedPath path(bin.string());
  ChromeSearchPlaces places = nowhere();
  places.common_paths = {home.path() / "missing", opt / "chrome"};
  places.launch_paths = {opt / "chrome"};
  // The missing first entry is skipped, and opt/chrome is taken although PATH has chromium.
  EXPECT_EQ(*find_chrome_executable(places), opt / "chrome");
  // Here PATH wins over launch_paths, so the two finders differ on the same places.
  EXPECT_EQ(*find_chrome_binary(places), bin / "chromium");
}

TEST(VersionNumber, IsTheLastDottedNumberOfThreeOrMoreParts) {
  EXPECT_EQ(last_version_number("Google Chrome 120.0.6099.109"), "120.0.6099.109");
  // 22.04 comes later but has two parts, so it does not count.
  EXPECT_EQ(last_version_number("Chromium 120.0.6099.109 snap built on Ubuntu 22.04"),
            "120.0.6099.109");
  EXPECT_EQ(last_version_number("a 1.2.3 b 4.5.6.7 c"), "4.5.6.7");
  EXPECT_EQ(last_version_number("Chrome 120"), std::nullopt);
  // An empty part, a leading dot and a trailing dot each spoil the number; no shorter piece is
  // taken from it.
  EXPECT_EQ(last_version_number("1..2.3 .1.2.3 1.2.3."), std::nullopt);
  EXPECT_EQ(last_version_number(""), std::nullopt);
}

/*
 * Checks how choose_driver_build picks a ChromeDriver download for a Chrome version from a JSON
 * index, and where driver_index_url gets its address. Small indexes are built in memory by entry
 * and index_of, then passed through choose, which returns the result together with the text
 * printed on the way. The printed text is part of what is tested, since it shows which candidates
 * were considered and at which priority. A lower priority number wins; ties go to the first in the
 * index, except among exact matches, where the last one wins.
 */
#include <string>

#include <gtest/gtest.h>

#include "chrome/version_index.h"

using namespace gleanary::chrome;
using gleanary::json::Value;

namespace {

// The win64 download comes first in the chromedriver list, so the wanted one is at position 1 and
// must be found by its platform. With with_url false, only the win64 item has a url, so borrowing
// that one would show up as a wrong result.
Value entry(const std::string& version, const char* platform = "linux64", bool with_url = true) {
  Value item = {{"platform", platform}};
  if (with_url) item["url"] = "https://example.test/" + version + "/chromedriver-linux64.zip";
  Value win = {{"platform", "win64"}, {"url", "https://example.test/win.zip"}};
  return {{"version", version},
          {"revision", "1"},
          {"downloads", {{"chrome", Value::array({item})}, {"chromedriver", Value::array({win, item})}}}};
}

Value index_of(std::initializer_list<Value> entries) {
  Value versions = Value::array();
  for (const auto& e : entries) versions.push_back(e);
  return {{"timestamp", "x"}, {"versions", versions}};
}

struct Choice {
  gleanary::Result<ChosenBuild> build;
  std::string out;
};

// Capturing has to start before the call and end after it, and GoogleTest allows one stdout
// capture at a time. The build is kept in a local so that the choice is finished before the text
// is collected.
Choice choose(const Value& index, const std::string& chrome) {
  ::testing::internal::CaptureStdout();
  auto build = choose_driver_build(index, chrome);
  return {std::move(build), ::testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST(DriverBuildChoice, SameBuildTakesTheFirstInIndexOrder) {
  // Chrome's own build .300 is not in the index. Both 120.0.6099 entries match equally and both
  // are printed, but .56 wins by coming first, although .109 is newer. The 119 entry prints
  // nothing.
  auto c = choose(index_of({entry("119.0.6045.105"), entry("120.0.6099.56"), entry("120.0.6099.109")}),
                  "120.0.6099.300");
  ASSERT_TRUE(c.build.ok()) << c.build.error();
  EXPECT_EQ(c.build->version, "120.0.6099.56");
  EXPECT_EQ(c.build->url, "https://example.test/120.0.6099.56/chromedriver-linux64.zip");
  EXPECT_EQ(c.out,
            "Target platform: linux64\n"
            "Chrome version parts - Major: 120, Minor: 0, Build: 6099\n"
            "Found same major.minor.build: 120.0.6099.56\n"
            "Found same major.minor.build: 120.0.6099.109\n"
            "Selected ChromeDriver version: 120.0.6099.56 (priority: 1)\n");
}

TEST(DriverBuildChoice, ExactMatchBeatsEarlierOnesAndTheLastExactWins) {
  Value a = entry("120.0.6099.109"), b = entry("120.0.6099.109");
  // Position 1 is the linux64 item. The changed url is the only way to tell the two equal versions
  // apart.
  b["downloads"]["chromedriver"][1]["url"] = "https://example.test/second.zip";
  auto c = choose(index_of({entry("120.0.6099.56"), a, entry("120.1.1.1"), b}), "120.0.6099.109");
  ASSERT_TRUE(c.build.ok());
  EXPECT_EQ(c.build->url, "https://example.test/second.zip");
  EXPECT_NE(c.out.find("Found same major version: 120.1.1.1\n"), std::string::npos);
  EXPECT_NE(c.out.find("Selected ChromeDriver version: 120.0.6099.109 (priority: 0)\n"), std::string::npos);
}

TEST(DriverBuildChoice, LowerPrioritiesAndMissingPlatforms) {
  // An exact match without a linux64 driver is no candidate and prints nothing.
  auto c = choose(index_of({entry("121.0.6167.85", "mac-arm64"), entry("121.0.6167.85", "win64"),
                            entry("121.0.6100.1"), entry("121.0.6167.1")}),
                  "121.0.1.1");
  ASSERT_TRUE(c.build.ok());
  // 121.0.6100.1 shares 121.0 with Chrome but not the build, which ranks as priority 2. The
  // mac-arm64 and win64 entries stand earlier in the index and would have won the tie had they
  // counted.
  EXPECT_EQ(c.build->version, "121.0.6100.1");
  EXPECT_EQ(c.out.find("121.0.6167.85"), std::string::npos);
  EXPECT_NE(c.out.find("(priority: 2)"), std::string::npos);

  // Missing parts of a short version count as 0, so "120" is read as 120.0.0 and matches
  // 120.0.0.1.
  auto short_version = choose(index_of({entry("120.0.0.1")}), "120");
  ASSERT_TRUE(short_version.build.ok());
  EXPECT_NE(short_version.out.find("Chrome version parts - Major: 120, Minor: 0, Build: 0\n"),
            std::string::npos);
}

TEST(DriverBuildChoice, NoMatchingMajorListsTheLastTenNewestFirst) {
  Value versions = Value::array();
  // Twelve entries against a list of ten, so .12 down to .3 are shown and .2 and .1 drop out.
  for (int i = 1; i <= 12; ++i) versions.push_back(entry("100.0.0." + std::to_string(i)));
  auto c = choose({{"versions", versions}}, "120.0.6099.109");
  ASSERT_FALSE(c.build.ok());
  EXPECT_EQ(c.build.error(),
            "No compatible ChromeDriver version found for Chrome 120.0.6099.109 (tried multiple "
            "matching strategies)");
  std::string listed = "Available ChromeDriver versions:\n";
  for (int i = 12; i >= 3; --i) listed += "  - 100.0.0." + std::to_string(i) + "\n";
  EXPECT_NE(c.out.find(listed), std::string::npos) << c.out;
  // The expected text would also be found inside a longer list, so this check is what proves that
  // the list ends at .3.
  EXPECT_EQ(c.out.find("100.0.0.2\n"), std::string::npos);
}

TEST(DriverBuildChoice, MalformedIndexes) {
  struct Case {
    Value index;
    const char* error;
  };
  // A perfect match comes first and the bad entry after it. The numeric version still fails the
  // whole choice, so a good candidate does not hide a malformed index.
  Value numbered = index_of({entry("120.0.6099.109")});
  numbered["versions"].push_back({{"version", 120}});
  Value no_url = index_of({entry("120.0.6099.109", "linux64", false)});
  // The first three break the outer shape: an array as the root, an object in place of the
  // versions array, and no versions at all. The others break a single entry.
  for (const Case& c : {Case{Value::array(), "Invalid versions format"},
                        Case{{{"versions", {{"a", 1}}}}, "Invalid versions format"},
                        Case{{{"other", 1}}, "Invalid versions format"},
                        Case{numbered, "Invalid version format"},
                        Case{index_of({Value("120.0.6099.109")}), "Invalid version format"},
                        Case{no_url, "Invalid download URL"}}) {
    auto chosen = choose(c.index, "120.0.6099.109");
    ASSERT_FALSE(chosen.build.ok()) << c.index.dump();
    EXPECT_EQ(chosen.build.error(), c.error) << c.index.dump();
  }
}

TEST(DriverBuildChoice, IndexAddressIsASetting) {
  // Cleared first, because the environment running the tests may already set it.
  unsetenv("GLEANARY_CFT_INDEX_URL");
  EXPECT_EQ(driver_index_url(),
            "https://googlechromelabs.github.io/chrome-for-testing/known-good-versions-with-downloads.json");
  // The second call returns the new value in the same process, so the address is read at each call
  // and not remembered from the first.
  setenv("GLEANARY_CFT_INDEX_URL", "http://127.0.0.1:1/index.json", 1);
  EXPECT_EQ(driver_index_url(), "http://127.0.0.1:1/index.json");
  // The environment is shared by the whole process, so it is cleared again for tests that run
  // later.
  unsetenv("GLEANARY_CFT_INDEX_URL");
}

/*
 * Sets HOME and the XDG variables to chosen values and checks which folders the platform functions
 * derive from them, then checks the path of the running program. The functions are called again
 * after each change and must follow the environment of that moment. Since the environment is
 * shared by the whole process, the tests that change it hold a TempHome for their duration.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_home.h"

namespace gleanary::platform {
namespace {

// No value removes the variable, while an empty string sets it to empty; the cases below need both
// states.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

// The first three optionals are the environment to set and the last three the folders expected
// from it. For an input no value means unset; for an expected folder it means that the call must
// fail.
struct FolderCase {
  const char* label;
  std::optional<std::string> home;
  std::optional<std::string> xdg_data;
  std::optional<std::string> xdg_state;
  std::optional<std::string> roaming;  // none: unavailable
  std::optional<std::string> local;
  std::optional<std::string> profile;
};

TEST(Folders, FollowXdgThenHomeAndRefuseRelativeOrEmpty) {
  // An empty or relative XDG value counts as unset: "data" with home "/h" gives "/h/.local/share".
  // The profile folder comes from HOME alone, so it fails without HOME even where the XDG folders
  // are still found.
  const FolderCase cases[] = {
      {"xdg set", "/h", "/data", "/state", "/data", "/state", "/h"},
      {"xdg unset", "/h", std::nullopt, std::nullopt, "/h/.local/share", "/h/.local/state", "/h"},
      {"xdg empty", "/h", "", "", "/h/.local/share", "/h/.local/state", "/h"},
      {"xdg relative", "/h", "data", "rel/state", "/h/.local/share", "/h/.local/state", "/h"},
      {"no home, xdg set", std::nullopt, "/data", "/state", "/data", "/state", std::nullopt},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"empty home", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"relative home", "home/me", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  testing::TempHome home;  // restores the variables afterwards
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set_or_unset("HOME", c.home);
    set_or_unset("XDG_DATA_HOME", c.xdg_data);
    set_or_unset("XDG_STATE_HOME", c.xdg_state);

    auto roaming = roaming_app_data_dir();
    auto local = local_app_data_dir();
    auto profile = profile_dir();
    // Success is compared before the values are read, so the dereferences below are reached just
    // when a folder is both expected and present.
    ASSERT_EQ(roaming.ok(), c.roaming.has_value());
    ASSERT_EQ(local.ok(), c.local.has_value());
    ASSERT_EQ(profile.ok(), c.profile.has_value());
    if (c.roaming) {
      EXPECT_EQ(roaming->string(), *c.roaming);
    } else {
      EXPECT_FALSE(roaming.error().empty());
    }
    if (c.local) {
      EXPECT_EQ(local->string(), *c.local);
    }
    if (c.profile) {
      EXPECT_EQ(profile->string(), *c.profile);
    }
  }
}

TEST(Folders, TempHomeFoldersAreTheOnesUsed) {
  testing::TempHome home;
  EXPECT_EQ(*roaming_app_data_dir(), home.data_home());
  EXPECT_EQ(*local_app_data_dir(), home.state_home());
  EXPECT_EQ(*profile_dir(), home.path());
}

TEST(Folders, DownloadsFolderComesFromUserDirsElseHome) {
  testing::TempHome home;
  const std::filesystem::path h = home.path();
  const std::filesystem::path other_config = h / "elsewhere";
  // The rows cover "$HOME" expansion, spaces before the key and an absolute path taken as it is. A
  // relative path falls back to Downloads, and so does XDG_DOWNLOADS_DIR, which differs from the
  // right key by one letter.
  const struct {
    const char* label;
    std::filesystem::path config;  // where user-dirs.dirs is written
    const char* line;              // nullptr: no file
    std::filesystem::path expected;
  } cases[] = {
      {"no file", h / ".config", nullptr, h / "Downloads"},
      {"under home", h / ".config", R"(XDG_DOWNLOAD_DIR="$HOME/Telechargements")",
       h / "Telechargements"},
      {"absolute", h / ".config", R"(  XDG_DOWNLOAD_DIR="/srv/dl")", "/srv/dl"},
      {"relative ignored", h / ".config", R"(XDG_DOWNLOAD_DIR="dl")", h / "Downloads"},
      {"other key only", h / ".config", R"(XDG_DOWNLOADS_DIR="$HOME/x")", h / "Downloads"},
      {"config home", other_config, R"(XDG_DOWNLOAD_DIR="$HOME/Got")", h / "Got"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both possible config folders are cleared, so a file from an earlier row can't answer for
    // this one.
    std::filesystem::remove_all(h / ".config");
    std::filesystem::remove_all(other_config);
    setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
    if (c.line != nullptr) {
      std::filesystem::create_directories(c.config);
      // The comment line comes first, so the reader has to pass over it to reach the entry.
      std::ofstream(c.config / "user-dirs.dirs") << "# written by a test\n" << c.line << "\n";
    }
    auto folder = download_dir();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, c.expected);
  }
  // A file that never ends counts as no file, rather than being read forever.
  std::filesystem::remove_all(h / ".config");
  std::filesystem::create_directories(h / ".config");
  setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
  std::filesystem::create_symlink("/dev/zero", h / ".config/user-dirs.dirs");
  EXPECT_EQ(*download_dir(), h / "Downloads");
  // XDG_CONFIG_HOME is still set here, but its file gives no folder and the fallback needs HOME,
  // so nothing is left to return.
  unsetenv("HOME");
  EXPECT_FALSE(download_dir().ok());
}

TEST(Folders, ExecutablePathIsThisTestProgram) {
  auto exe = executable_path();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
  // The name is that of the test binary as built, so renaming the build target means changing it
  // here.
  EXPECT_EQ(exe->filename(), "gleanary_platform_tests");
}

}  // namespace
}  // namespace gleanary::platform

#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace gleanary::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(int fd) {
  std::string out(64, '\0');
  const ssize_t n = ::pread(fd, out.data(), out.size(), 0);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Only the folder `inside` and what lies directly in it may be reached.
TEST(OpenFile, DecidesOnWhatItOpenedAndNeverWaitsOrFollowsTheLastLink) {
  testing::TempHome home;
  const fs::path inside = home.path() / "inside";
  const fs::path outside = home.path() / "outside";
  fs::create_directories(inside);
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  const PathDecision allowed = [&](const fs::path& real) { return real.parent_path() == inside; };
  const fs::path target = inside / "t";

  struct Case {
    const char* label;
    std::function<void()> arrange;
    FileMode mode;
    const char* expected;  // the contents read, or the error ("refused" for a refusal)
    const char* path = "t";  // under `inside`
  };
  const Case cases[] = {
      {"a regular file", [&] { std::ofstream(target) << "hi"; }, FileMode::kRead, "hi"},
      {"a link, even to a file inside", [&] {
         std::ofstream(inside / "other") << "x";
         fs::create_symlink(inside / "other", target);
       }, FileMode::kRead, "Too many levels of symbolic links"},
      {"a link to a file outside", [&] { fs::create_symlink(outside / "secret.txt", target); },
       FileMode::kWriteCreate, "Too many levels of symbolic links"},
      {"a dangling link is not created through",
       [&] { fs::create_symlink(outside / "made.txt", target); }, FileMode::kWriteCreate,
       "Too many levels of symbolic links"},
      {"a pipe nobody opens", [&] { ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); },
       FileMode::kWrite, "Invalid argument"},
      {"a folder", [&] { fs::create_directory(target); }, FileMode::kRead, "Is a directory"},
      {"missing", [] {}, FileMode::kRead, "No such file or directory"},
      {"missing, made", [] {}, FileMode::kAppendCreate, ""},
      // The folder itself swapped for a link: the real path is outside.
      {"a folder link leading out", [&] {
         fs::create_symlink(outside, inside / "sub");
         std::ofstream(outside / "t") << "out";
       }, FileMode::kRead, "refused", "sub/t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(inside);
    fs::create_directories(inside);
    c.arrange();
    Opened got = open_file(inside / c.path, c.mode, allowed);
    if (got) {
      EXPECT_EQ(contents(got.fd.get()), c.expected);
    } else if (got.refused) {
      EXPECT_STREQ(c.expected, "refused");
    } else {
      EXPECT_EQ(got.error.message(), c.expected);
    }
  }
  EXPECT_FALSE(fs::exists(outside / "made.txt"));
  std::ifstream secret(outside / "secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
}

// The second look, at the file itself, refuses what the first, at its folder, let through (as
// when the folder is swapped between the two): a file the call made is gone again, one that
// was there before stays.
TEST(OpenFile, ARefusalAfterTheFolderCheckLeavesNoFileBehind) {
  testing::TempHome home;
  const fs::path inside = home.path() / "inside";
  fs::create_directories(inside);
  std::ofstream(inside / "kept.txt") << "kept";
  for (const char* name : {"new.txt", "kept.txt"}) {
    SCOPED_TRACE(name);
    int looks = 0;
    const PathDecision first_only = [&](const fs::path&) { return ++looks == 1; };
    Opened got = open_file(inside / name, FileMode::kWriteCreate, first_only);
    EXPECT_TRUE(got.refused);
    EXPECT_EQ(looks, 2);
  }
  EXPECT_FALSE(fs::exists(inside / "new.txt"));
  std::ifstream kept(inside / "kept.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST(OpenParent, DecidesOnTheFolderItReallyIsAndTheEntryName) {
  testing::TempHome home;
  const fs::path inside = home.path() / "inside";
  fs::create_directories(inside / "deeper");
  fs::create_symlink(inside / "deeper", home.path() / "alias");
  const PathDecision allowed = [&](const fs::path& real) { return real.parent_path() == inside; };
  EXPECT_TRUE(open_parent(inside / "entry", allowed));
  // Through a link the folder is `deeper`, one level below what is allowed.
  const Opened through = open_parent(home.path() / "alias/entry", allowed);
  EXPECT_TRUE(through.refused);
  EXPECT_EQ(through.real, inside / "deeper/entry");
  EXPECT_TRUE(open_directory(inside / "deeper", allowed));
  EXPECT_EQ(open_directory(inside / "none", allowed).error.message(), "No such file or directory");
}

}  // namespace
}  // namespace gleanary::platform

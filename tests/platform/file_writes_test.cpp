/*
 * Runs replace_file and append_to_file on real files in a fresh temporary folder and checks
 * content, permission bits and error text. Comparing the folder's full listing with the expected
 * names is how the tests notice a temporary file left behind, after a success or a failure. The
 * umask, the file size limit and the SIGXFSZ handler belong to the whole process, so the code that
 * changes them also puts them back.
 */
#include "platform/file_writes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_home.h"

namespace gleanary::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// A directory iterator promises no order, so the names are sorted; the lists they are compared
// with must be in byte order too.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A failed stat
// gives 0, which matches none of the modes expected below.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::make_temp_dir("file-writes");
    // umask returns the mask it replaces, kept for TearDown. With 027, a file asked for as 0666
    // becomes 0640, whatever mask the tests were started under.
    saved_umask_ = ::umask(027);
  }
  void TearDown() override {
    ::umask(saved_umask_);
    fs::remove_all(folder_);
  }
  fs::path folder_;
  mode_t saved_umask_ = 0;
};

TEST_F(FileWrites, ReplaceWritesWholeFilesAndKeepsTheModeOfTheOneReplaced) {
  const fs::path fresh = folder_ / "fresh.csv";
  ASSERT_TRUE(replace_file(fresh, "new\n").ok());
  EXPECT_EQ(read_file(fresh), "new\n");
  EXPECT_EQ(mode_of(fresh), 0640u);  // 0666 less the umask, as a file the program opened

  const fs::path kept = folder_ / "kept.png";
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // the next step touches it.
  std::ofstream(kept) << "old";
  // 0604 differs from the 0640 of a new file, so a kept mode can't be mistaken for a default one.
  fs::permissions(kept, fs::perms(0604));
  ASSERT_TRUE(replace_file(kept, "second").ok());
  EXPECT_EQ(read_file(kept), "second");
  EXPECT_EQ(mode_of(kept), 0604u);

  // A mode passed by the caller wins over the 0604 that the file has.
  ASSERT_TRUE(replace_file(kept, "exec", 0755).ok());
  EXPECT_EQ(mode_of(kept), 0755u);

  fs::create_directory(folder_ / "dir");
  auto onto_folder = replace_file(folder_ / "dir", "x");
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error(), "Is a directory");
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"dir", "fresh.csv", "kept.png"}));
}

TEST_F(FileWrites, AppendAddsAtTheEndOfAnExistingFileOnly) {
  const fs::path csv = folder_ / "rows.csv";
  std::ofstream(csv) << "a\n";
  ASSERT_TRUE(append_to_file(csv, "b\nc\n").ok());
  EXPECT_EQ(read_file(csv), "a\nb\nc\n");

  auto missing = append_to_file(folder_ / "none.csv", "x\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(folder_ / "none.csv"));
}

// The temporary name is longer than the target's: every name the file system takes, up to
// its limit and in any script, is still written whole, and the name past the limit is refused
// with the system's text.
TEST_F(FileWrites, NamesUpToTheFileSystemsLimitAreReplaced) {
  std::string accents;  // "é" is two bytes: the shortened name may not split one
  // 127 letters of two bytes make 254; the "d" added below brings the name to 255 bytes.
  for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
  const struct {
    std::string name;
    const char* error;  // "" when written
  } cases[] = {
      {std::string(247, 'a'), ""},
      {std::string(248, 'b'), ""},
      {std::string(255, 'c'), ""},
      {accents + "d", ""},
      {std::string(256, 'e'), "File name too long"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    const fs::path path = folder_ / c.name;
    // The first call creates the file and the second one replaces it, so both routes meet each
    // accepted length.
    auto first = replace_file(path, "first");
    if (*c.error != '\0') {
      ASSERT_FALSE(first.ok());
      EXPECT_EQ(first.error(), c.error);
      continue;
    }
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(replace_file(path, "second").ok());
    EXPECT_EQ(read_file(path), "second");
    expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  // A refused name was never added to the expected list, so this also shows that its attempt left
  // nothing in the folder.
  EXPECT_EQ(names_in(folder_), expected);
}

// A file size limit makes the system refuse a write part-way, as a full disk does.
TEST_F(FileWrites, AWriteRefusedPartWayLeavesTheFileAsItWas) {
  const std::string old_rows = "head\nrow 1\n";
  const std::string more(4096, 'r');
  const struct {
    const char* name;
    std::function<Status(const fs::path&)> write;
  } cases[] = {
      {"replace", [&](const fs::path& path) { return replace_file(path, old_rows + more); }},
      {"append", [&](const fs::path& path) { return append_to_file(path, more); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / (std::string(c.name) + ".csv");
    std::ofstream(path) << old_rows;

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The old rows take 11 bytes, so the limit is 111: an append gets room for 100 of its 4096
    // bytes before the refusal. Lowering just the soft limit lets the process raise it again.
    small.rlim_cur = old_rows.size() + 100;
    // SIGXFSZ ends the process by default. It must be ignored before the limit is set, so that the
    // write returns an error instead.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked after the limit and handler are back: an ASSERT returns at once and
    // would leave them changed for later tests.
    const Status written = c.write(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large");
    EXPECT_EQ(read_file(path), old_rows);
  }
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"append.csv", "replace.csv"}));
}

}  // namespace
}  // namespace gleanary::platform

#include "platform/file_read.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace gleanary::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsUpToTheBoundAndRefusesWhatIsNotAPlainFile) {
  testing::TempHome home;
  const fs::path file = home.path() / "record.json";
  const fs::path link = home.path() / "link.json";
  auto write = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  constexpr std::size_t kBound = 10'000;
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string expected;  // the bytes, or the error
    bool ok;
  };
  const std::string at_bound(kBound, 'a');
  const Case cases[] = {
      {"empty", [&] { write(""); }, "", true},
      {"at the bound", [&] { write(at_bound); }, at_bound, true},
      {"one byte over", [&] { write(at_bound + "b"); }, "file larger than 10000 bytes", false},
      {"link to a regular file", [&] { write("x"); fs::create_symlink(file, link); }, "x", true},
      {"missing", [] {}, "No such file or directory", false},
      {"folder", [&] { fs::create_directory(link); }, "Is a directory", false},
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", link); }, "not a regular file", false},
      // Opened without a writer: a blocking open would never return.
      {"pipe", [&] { ASSERT_EQ(mkfifo(link.c_str(), 0600), 0); }, "not a regular file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(file);
    fs::remove_all(link);
    c.arrange();
    // Regular files are written at `file`; everything else is what `link` is.
    auto read = read_regular_file(fs::exists(fs::symlink_status(link)) ? link : file, kBound);
    ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? *read : read.error());
    EXPECT_EQ(read.ok() ? *read : read.error(), c.expected);
  }
}

// A file longer than its size at the start of the read (procfs says 0) is read to its end,
// and still refused past the bound.
TEST(ReadRegularFile, AFileLongerThanItsStatedSizeIsReadToTheEnd) {
  std::ifstream in("/proc/self/smaps", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 8192u);
  auto read = read_regular_file("/proc/self/smaps", std::size_t{1} << 20);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_GT(read->size(), 8192u);
  EXPECT_EQ(read->substr(0, 64), whole.substr(0, 64));
  auto bounded = read_regular_file("/proc/self/smaps", 5000);
  ASSERT_FALSE(bounded.ok());
  EXPECT_EQ(bounded.error(), "file larger than 5000 bytes");
}

}  // namespace
}  // namespace gleanary::platform

/*
 * Drives the logger against real files under a temporary home and reads back what it wrote. The
 * logger's state outlives a single test, so the fixture clears it around each one. Setup can come
 * from init_logger, which reports failure to its caller, or from a log call that finds the logger
 * not yet set up. A log call that cannot write drops its line, and a later call tries again.
 */
#include "logging/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/temp_home.h"

namespace gleanary::logging {
namespace {

namespace fs = std::filesystem;

// Matches a whole line without its line feed. The blank after the colon is required, but the
// message may be empty.
const std::regex kLine(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] (INFO|WARN|ERROR): .*$)");

using gleanary::testing::read_file;

// The final line feed adds no empty entry, so the size is the number of lines and an empty file
// gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::reset_logger_slots(); }
  // Runs while home_ still exists, since members are destroyed only after TearDown.
  void TearDown() override { detail::reset_logger_slots(); }

  fs::path log_folder() const { return home_.data_home() / "gleanary" / "logs"; }
  fs::path log_file() const { return log_folder() / "gleanary.log"; }

  // Puts a plain file where the log folder's parent should be, so no folder can be made.
  void block_log_folder() const {
    // The stream below cannot make folders: without this one it would fail silently and block
    // nothing.
    fs::create_directories(home_.data_home());
    std::ofstream(home_.data_home() / "gleanary") << "not a folder";
  }

  testing::TempHome home_;
};

TEST_F(LoggerTest, InitLoggerCreatesPrivateEmptyFileAndReturnsFolder) {
  auto folder = init_logger();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, log_folder());
  ASSERT_TRUE(fs::exists(log_file()));
  EXPECT_EQ(fs::file_size(log_file()), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(log_file().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(LoggerTest, LevelFunctionsAppendUtcLinesAfterEarlierRuns) {
  fs::create_directories(log_folder());
  std::ofstream(log_file()) << "from an earlier run\n";
  ASSERT_TRUE(init_logger().ok());  // as start-up does; the path is not kept

  log_info("Starting Chrome detection...");
  log_warn("careful");
  log_error("broken");
  log_info("");
  log_info("two\nlines");

  auto lines = lines_of(read_file(log_file()));
  // Five calls write six lines, because the last message holds a line feed; the line from the
  // earlier run makes seven.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "from an earlier run");
  const char* levels[] = {"INFO", "WARN", "ERROR", "INFO", "INFO"};
  // Index 0 is the earlier run's line, so the five stamped lines are 1 to 5. The tail of the split
  // message has no stamp and is left out.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::regex_match(lines[1 + i], kLine)) << lines[1 + i];
    EXPECT_NE(lines[1 + i].find(std::string("] ") + levels[i] + ": "), std::string::npos);
  }
  // The message part starts at 26: 23 characters of date and time, two brackets and a blank.
  EXPECT_EQ(lines[1].substr(26), "INFO: Starting Chrome detection...");
  EXPECT_EQ(lines[4].substr(26), "INFO: ");  // an empty message still gets level, colon, blank
  EXPECT_EQ(lines[6], "lines");              // messages are not escaped

  // The stamp is UTC: it names the current UTC hour (allowing for a turn of the hour).
  const std::string before = format_utc(now() - std::chrono::hours(1), "%Y-%m-%d %H");
  const std::string after = format_utc(now(), "%Y-%m-%d %H");
  // Skips the bracket and takes the date and hour, as in "2025-06-30 09".
  const std::string stamp = lines[1].substr(1, 13);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
}

TEST_F(LoggerTest, LineFormatCutsMillisecondsAndEndsWithOneLineFeed) {
  // 2025-06-30 09:05:03.0479 UTC
  SystemTime t{std::chrono::seconds(1751274303) + std::chrono::microseconds(47900)};
  // The time holds 47.9 milliseconds; rounding would print 048.
  EXPECT_EQ(format_log_line(t, "INFO", "hello"), "[2025-06-30 09:05:03.047] INFO: hello\n");
  EXPECT_EQ(format_log_line(t, "ERROR", ""), "[2025-06-30 09:05:03.047] ERROR: \n");
}

TEST_F(LoggerTest, WithoutRoamingFolderInitFailsAndLogCallsAreHarmless) {
  // Both must go, because the data folder falls back to one under HOME when XDG_DATA_HOME is
  // unset.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto folder = init_logger();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Failed to get user data directory");
  EXPECT_EQ(log_path().error(), "Failed to get user data directory");
  log_info("dropped");
  log_error("dropped");
}

TEST_F(LoggerTest, UnwritableLogFolderLeavesCallersUnharmedAndIsRetried) {
  block_log_folder();
  auto folder = init_logger();
  ASSERT_FALSE(folder.ok());
  EXPECT_FALSE(folder.error().empty());
  log_info("dropped");
  log_warn("dropped");

  // Once the folder can be made again, the next log call sets the logger up and writes.
  fs::remove(home_.data_home() / "gleanary");
  log_info("after repair");
  auto lines = lines_of(read_file(log_file()));
  // A single line shows that the messages dropped earlier were not stored up and written late.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(26), "INFO: after repair");
}

TEST_F(LoggerTest, FolderBlockedAfterStartupDropsTheFirstLogLine) {
  ASSERT_TRUE(init_logger().ok());  // start-up holds a handle but leaves the path unset
  // An open handle follows the file through a rename, so anything written by the old handle would
  // show up as bytes under "moved".
  fs::rename(home_.data_home() / "gleanary", home_.path() / "moved");
  block_log_folder();

  log_info("dropped, although start-up's handle is still open");
  EXPECT_EQ(fs::file_size(home_.path() / "moved" / "logs" / "gleanary.log"), 0u);
}

TEST_F(LoggerTest, ConcurrentWritersProduceWholeLines) {
  ASSERT_TRUE(init_logger().ok());
  // Each message repeats one letter, so a mix of two writes would show as mixed letters or a
  // broken stamp. Which thread's line comes first is left open.
  const std::string long_a(300, 'a');
  const std::string long_b(300, 'b');
  std::thread first([&] { for (int i = 0; i < 200; ++i) log_info(long_a); });
  std::thread second([&] { for (int i = 0; i < 200; ++i) log_warn(long_b); });
  first.join();
  second.join();

  auto lines = lines_of(read_file(log_file()));
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) {
    ASSERT_TRUE(std::regex_match(line, kLine)) << line;
    // The colons within the time have no blank after them, so the first ": " is the one after the
    // level.
    const std::string message = line.substr(line.find(": ") + 2);
    ASSERT_TRUE(message == long_a || message == long_b);
  }
}

}  // namespace
}  // namespace gleanary::logging

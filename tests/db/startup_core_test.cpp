// The headless start-up steps: log file, executor hook, database; and the fatal end.
#include "app/startup_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/db_helpers.h"
#include "logging/logger.h"
#include "support/temp_home.h"

namespace gleanary::app {
namespace {

namespace fs = std::filesystem;
using db::test::exec;
using db::test::split_lines;

// Runs the start-up steps against a throwaway home folder and compares printed lines, returned
// errors and files on disk with exact text. Most tests pass options(), which sends both streams
// into the fixture's string buffers; craft_database() first prepares a database whose migration
// history is wrong. The logger slots outlive a single test, so they are cleared before and after
// each one.
class StartupCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { logging::detail::reset_logger_slots(); }
  void TearDown() override { logging::detail::reset_logger_slots(); }

  fs::path db_path() const { return home_.data_home() / "Gleanary" / "database" / "scraper.db"; }
  fs::path log_file() const { return home_.log_file(); }

  StartupOptions options() {
    StartupOptions o;
    o.out = &out_;
    o.err = &err_;
    o.executable_path = home_.path() / "bin" / "gleanary";
    return o;
  }

  // A migrated database at the real location, then changed by `tamper`.
  void craft_database(const std::string& tamper) {
    // SQLite creates a missing database file but not its missing parent folders.
    fs::create_directories(db_path().parent_path());
    auto connection = db::test::open_file(db_path());
    ASSERT_FALSE(db::run_migrations(connection).has_value());
    exec(connection, tamper);
  }

  testing::TempHome home_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(StartupCoreTest, RunsLoggerExecutorAndDatabaseInOrderOnTheRealConsole) {
  // The out and err fields stay unset, so the lines go to the real standard output, where the
  // executor hook also writes; one capture then shows the order of both.
  StartupOptions o;
  o.executable_path = home_.path() / "bin" / "gleanary";
  o.build_executor = [] { std::cout << "executor built" << std::endl; };
  ::testing::internal::CaptureStdout();
  auto pool = run_startup_core(o);
  // The capture ends before the first assertion, so a failing run cannot leave it open for the
  // next test.
  const std::string stdout_text = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_EQ(split_lines(stdout_text),
            (std::vector<std::string>{"Logger initialized successfully", "executor built",
                                      "Using database path: " + db_path().string(), "Database exists: false",
                                      "No sample database found, creating new one",
                                      "Database URL: sqlite:" + db_path().string()}));
  // Start-up opens the log file but writes no line to it.
  ASSERT_TRUE(fs::exists(log_file()));
  EXPECT_EQ(fs::file_size(log_file()), 0u);
}

TEST_F(StartupCoreTest, UnusableLogFolderIsReportedAndStartUpGoesOn) {
  fs::create_directories(home_.data_home());
  // A plain file takes the place of the log folder. The database folder is spelled "Gleanary", a
  // different name on a case-sensitive file system, so it can still be created.
  std::ofstream(home_.data_home() / "gleanary") << "blocks the log folder";
  auto pool = run_startup_core(options());
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto errors = split_lines(err_.str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to initialize logger: ")) << errors[0];
  EXPECT_GT(errors[0].size(), std::string("Failed to initialize logger: ").size());
  EXPECT_EQ(split_lines(out_.str()).front(), "Using database path: " + db_path().string());
}

struct FatalCase {
  const char* label;
  const char* tamper;
  const char* fatal;
};

TEST_F(StartupCoreTest, ContradictingHistoryIsFatal) {
  // Each row breaks the recorded history in one way. In the last, the empty history makes the
  // migrations run again over existing tables: 1 to 3 pass, and 4 stops on the workspace_id column
  // that is already there.
  const FatalCase cases[] = {
      {"version 5", "INSERT INTO schema_migrations (version, description, success, checksum, execution_time)"
                    " VALUES (5, 'later', TRUE, x'00', 0)",
       "Failed to initialize database: AppliedButMissing: migration 5 was previously applied but is missing "
       "from the embedded migrations"},
      {"changed checksum", "UPDATE schema_migrations SET checksum = x'00' WHERE version = 3",
       "Failed to initialize database: Modified: migration 3 was previously applied but has been modified"},
      {"failed row", "UPDATE schema_migrations SET success = FALSE WHERE version = 1",
       "Failed to initialize database: PartiallyApplied: migration 1 is partially applied; fix it and remove "
       "its row from the schema_migrations table"},
      {"tables without history", "DELETE FROM schema_migrations",
       "Failed to initialize database: FailedToRun: migration 4 failed to run: error returned from database: "
       "(code: 1) duplicate column name: workspace_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case needs a new file: craft_database() migrates first, and would fail on the history
    // the previous case changed.
    fs::remove_all(db_path().parent_path());
    craft_database(c.tamper);
    auto pool = run_startup_core(options());
    ASSERT_FALSE(pool.ok());
    EXPECT_EQ(pool.error(), c.fatal);
  }
}

TEST_F(StartupCoreTest, FatalPathEndsTheProcessWithStatus101) {
  craft_database("UPDATE schema_migrations SET checksum = x'00' WHERE version = 2");
  // The err field stays unset because EXPECT_EXIT matches its pattern against the child process's
  // real standard error, not against a buffer in the parent.
  StartupOptions o;
  o.out = &out_;
  o.executable_path = home_.path() / "bin" / "gleanary";
  EXPECT_EXIT(run_startup_core_or_exit(o), ::testing::ExitedWithCode(kFatalExitStatus),
              "Failed to initialize database: Modified: migration 2 was previously applied");
}

TEST_F(StartupCoreTest, SuccessfulStartReturnsThePoolWithoutExiting) {
  auto pool = run_startup_core_or_exit(options());
  ASSERT_NE(pool, nullptr);
  auto lease = pool->acquire();
  EXPECT_TRUE(lease.ok());
}

}  // namespace
}  // namespace gleanary::app

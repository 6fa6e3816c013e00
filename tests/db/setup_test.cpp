/*
 * Checks how the application finds, creates or copies its database at startup, and what it prints
 * while doing so. Each test arranges files in a temporary home and in a folder that plays the
 * executable's directory, then calls start(), which runs init_database with captured output
 * streams. The printed lines show which path the startup took: an existing file, a copied sample
 * or a new database. The opened pool is then queried to confirm the journal mode, the tables and
 * the migration history. The failure tests also check the error text and that files already
 * present stay as they were.
 */
#include "db/setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "db/db_helpers.h"
#include "db/migrations.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

namespace fs = std::filesystem;
using test::exec;
using test::rows;
using test::split_lines;
using test::value;

class SetupTest : public ::testing::Test {
 protected:
  // exe_dir_ is built from home_, which works because home_ is declared before it.
  SetupTest() : exe_dir_(home_.path() / "bin") { fs::create_directories(exe_dir_); }

  // Spelled out by hand instead of asking the setup code, so a change of the location makes the
  // tests fail.
  fs::path db_path() const { return home_.data_home() / "Gleanary" / "database" / "scraper.db"; }

  // Clears both streams first, so after a second start they hold only the lines of that start.
  Result<std::shared_ptr<DbPool>> start() {
    out_.str("");
    err_.str("");
    DatabaseSetupOptions options;
    options.out = &out_;
    options.err = &err_;
    // No test creates this file; only its folder matters, because the sample is looked for beside
    // it.
    options.executable_path = exe_dir_ / "gleanary";
    return init_database(options);
  }

  testing::TempHome home_;
  fs::path exe_dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(SetupTest, FirstStartCreatesMigratedWalDatabase) {
  auto pool = start();
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_EQ(split_lines(out_.str()),
            (std::vector<std::string>{"Using database path: " + db_path().string(), "Database exists: false",
                                      "No sample database found, creating new one",
                                      "Database URL: sqlite:" + db_path().string()}));
  EXPECT_EQ(err_.str(), "");

  auto lease = (*pool)->acquire();
  ASSERT_TRUE(lease.ok());
  Connection& db = lease->connection();
  EXPECT_EQ(value(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(value(db, "PRAGMA foreign_keys"), "1");
  // Leaves out SQLite's own tables and the migration history, so exactly the application's tables
  // remain.
  EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                     "AND name != 'schema_migrations' ORDER BY name"),
            (std::vector<std::string>{"project_blocks", "project_connections", "projects", "run_records",
                                      "run_scraped_data", "workspaces"}));
  // The idx_ prefix skips the indexes SQLite makes by itself for keys, whose names start with
  // sqlite_autoindex_.
  EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
            (std::vector<std::string>{"idx_project_blocks_project_id", "idx_project_connections_project_id",
                                      "idx_projects_updated_at", "idx_projects_workspace_id",
                                      "idx_run_records_project_id", "idx_run_records_status",
                                      "idx_run_records_timestamp", "idx_run_records_trigger_type",
                                      "idx_run_scraped_data_created_at", "idx_run_scraped_data_run_id",
                                      "idx_workspaces_updated_at"}));
  // Column numbers start at 0, so 8|workspace_id means that it is the ninth and last column.
  EXPECT_EQ(rows(db, "SELECT cid, name FROM pragma_table_info('projects') ORDER BY cid DESC LIMIT 1"),
            (std::vector<std::string>{"8|workspace_id"}));
  // The run time of a migration varies, so only its sign is checked: each row ends in 1 for
  // execution_time >= 0.
  EXPECT_EQ(rows(db, "SELECT version, success, length(checksum), typeof(checksum), execution_time >= 0 "
                     "FROM schema_migrations ORDER BY version"),
            (std::vector<std::string>{"1|1|48|blob|1", "2|1|48|blob|1", "3|1|48|blob|1", "4|1|48|blob|1"}));
}

TEST_F(SetupTest, SecondStartFindsTheDatabaseAndChangesNoHistory) {
  std::vector<std::string> history;
  {
    // The inner scope gives back the lease and the pool before the second start, so that start
    // opens the file anew.
    auto pool = start();
    ASSERT_TRUE(pool.ok()) << pool.error();
    auto lease = (*pool)->acquire();
    history = rows(lease->connection(), "SELECT * FROM schema_migrations ORDER BY version");
  }
  auto pool = start();
  ASSERT_TRUE(pool.ok()) << pool.error();
  // Three lines instead of four: when the database exists, no sample is looked for and no sample
  // line is printed.
  EXPECT_EQ(split_lines(out_.str()),
            (std::vector<std::string>{"Using database path: " + db_path().string(), "Database exists: true",
                                      "Database URL: sqlite:" + db_path().string()}));
  auto lease = (*pool)->acquire();
  // Whole rows are compared, including checksums and times, so a migration that ran again would
  // show up.
  EXPECT_EQ(rows(lease->connection(), "SELECT * FROM schema_migrations ORDER BY version"), history);
}

TEST_F(SetupTest, SampleBesideExecutableIsCopiedAndKeepsItsJournalMode) {
  {
    // The scope closes the sample before the startup copies it, so its content is complete in the
    // one file.
    auto sample = test::open_file(exe_dir_ / "scraper.db");
    exec(sample, "PRAGMA journal_mode = DELETE; CREATE TABLE sample_marker (x TEXT);"
                 "INSERT INTO sample_marker VALUES ('from the sample')");
  }
  auto pool = start();
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_EQ(split_lines(out_.str()),
            (std::vector<std::string>{"Using database path: " + db_path().string(), "Database exists: false",
                                      "Copying sample database from: " + (exe_dir_ / "scraper.db").string(),
                                      "Database URL: sqlite:" + db_path().string()}));
  auto lease = (*pool)->acquire();
  Connection& db = lease->connection();
  // A new database gets WAL, but a copied one keeps the mode recorded in its file.
  EXPECT_EQ(value(db, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(value(db, "SELECT x FROM sample_marker"), "from the sample");
  // The sample had no migration history, so all four migrations ran on the copy.
  EXPECT_EQ(value(db, "SELECT count(*) FROM schema_migrations"), "4");
}

TEST_F(SetupTest, FailedCopyFallsBackToCreation) {
  const fs::path sample = exe_dir_ / "scraper.db";
  const struct {
    const char* label;
    std::function<void()> arrange;  // a sample that exists but cannot be copied as a file
  } cases[] = {
      {"folder", [&] { fs::create_directories(sample); }},
      // An endless device is refused, never copied until the disk is full.
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", sample); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // For a link this removes the link itself and not the device it points to.
    fs::remove_all(sample);
    // The previous case left a database behind. With it in place the startup would report that it
    // exists and never try the sample.
    fs::remove_all(db_path().parent_path());
    c.arrange();
    auto pool = start();
    ASSERT_TRUE(pool.ok()) << pool.error();
    auto lines = split_lines(out_.str());
    // The failed copy adds a line to the usual four: path, exists, copying, failure and URL.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Copying sample database from: " + sample.string());
    EXPECT_TRUE(lines[3].starts_with("Failed to copy sample database: ")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with(", creating new one")) << lines[3];
    // The compared text is the message with no reason in it, so being longer means that a reason
    // was printed.
    EXPECT_GT(lines[3].size(), std::string("Failed to copy sample database: , creating new one").size());
    auto lease = (*pool)->acquire();
    EXPECT_EQ(value(lease->connection(), "PRAGMA journal_mode"), "wal");
  }
}

TEST_F(SetupTest, ForeignFileIsNeverReplaced) {
  fs::create_directories(db_path().parent_path());
  // 4096 bytes of 'x' lack the SQLite file header, which gives code 26. The startup must report
  // this and not create a new database over the file.
  std::ofstream(db_path()) << std::string(4096, 'x');
  auto pool = start();
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "error returned from database: (code: 26) file is not a database");
  std::ifstream in(db_path());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, std::string(4096, 'x'));
}

TEST_F(SetupTest, MissingRoamingFolderFailsSilently) {
  // The data folder is found through these two variables, so both must be gone for the lookup to
  // fail.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto pool = start();
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "Failed to get user data directory");
  // The lookup comes before the first message, so the caller learns of the failure only from the
  // returned error.
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(SetupTest, UncreatableFolderWritesOneErrorLineOnly) {
  fs::create_directories(home_.data_home());
  // A plain file with the folder's name makes creating the folder fail whatever rights the user
  // has.
  std::ofstream(home_.data_home() / "Gleanary") << "a file where the folder should be";
  auto pool = start();
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(out_.str(), "");
  auto lines = split_lines(err_.str());
  ASSERT_EQ(lines.size(), 1u);
  const std::string folder = (home_.data_home() / "Gleanary" / "database").string();
  EXPECT_TRUE(lines[0].starts_with("Failed to create app data directory " + folder + ": ")) << lines[0];
  // The system's reason is cut out of the printed line, since its wording depends on the platform.
  // The returned error must carry the same reason but leaves out the folder.
  const std::string cause = lines[0].substr(("Failed to create app data directory " + folder + ": ").size());
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(pool.error(), "Failed to create app data directory: " + cause);
}

TEST(SetupPaths, SampleBesideExecutableOrInWorkingDirectory) {
  EXPECT_EQ(sample_database_path(Result<fs::path>(fs::path("/opt/app/gleanary"))), "/opt/app/scraper.db");
  // When the executable's path is unknown, the sample is looked for in the working directory.
  EXPECT_EQ(sample_database_path(Result<fs::path>(make_error("no exe"))), "./scraper.db");
}

TEST(SetupPaths, UrlHasForwardSlashesAndValidText) {
  EXPECT_EQ(database_url("/home/ann/.local/share/Gleanary/database/scraper.db"),
            "sqlite:/home/ann/.local/share/Gleanary/database/scraper.db");
  // Backslashes become slashes even where a file name may contain one, so the URL here names a
  // different path than the input.
  EXPECT_EQ(database_url("/tmp/we\\ird/scraper.db"), "sqlite:/tmp/we/ird/scraper.db");
  // The byte 0xFF is never valid in UTF-8 and is replaced by U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(database_url("/tmp/bad\xff" "name/scraper.db"), "sqlite:/tmp/bad\xEF\xBF\xBDname/scraper.db");
}

}  // namespace
}  // namespace gleanary::db

/*
 * Runs the embedded migrations against SQLite files in a temporary home and checks the schema, the
 * history table and the reported error. The typical test brings a database to a known state with
 * run_migrations or apply_first, alters it with plain SQL and runs the migrations again. An empty
 * result from run_migrations means success; otherwise it holds a kind, a version and the
 * database's text. Separate checks tie the embedded SQL and checksums to the repository's files.
 */
#include "db/migrations.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>

#include "db/db_helpers.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

namespace fs = std::filesystem;
using test::apply_first;
using test::exec;
using test::rows;
using test::value;

// The crypto library's digest, to check the checksums the build embeds against.
Checksum sha384(std::string_view bytes) {
  // EVP_Digest writes the 48 bytes of a SHA-384 digest straight into the array, so Checksum must
  // have room for them.
  Checksum digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha384(), nullptr);
  return digest;
}

// A std::string because the name is joined into SQL text; a table name cannot be a bound
// parameter.
const std::string kHistory(kMigrationHistoryTable);

class MigrationsTest : public ::testing::Test {
 protected:
  MigrationsTest() : connection_(test::open_file(home_.path() / "test.db")) {}

  // Gives one text per recorded version, such as 1|create projects|1|48|1. The execution time
  // differs between runs, so it is reduced to whether it is non-negative.
  std::vector<std::string> history() {
    return rows(connection_, "SELECT version, description, success, length(checksum), execution_time >= 0 FROM " +
                                 kHistory + " ORDER BY version");
  }

  // Declared before connection_, whose initialiser uses its path; members are destroyed in
  // reverse, so the connection closes before the temporary home goes.
  testing::TempHome home_;
  Connection connection_;
};

TEST(MigrationSet, EmbedsTheRepositoryFilesByteForByte) {
  const char* files[] = {"0001_create_projects.sql", "0002_create_run_records.sql",
                         "0003_create_run_scraped_data.sql", "0004_create_workspaces.sql"};
  const char* descriptions[] = {"create projects", "create run records", "create run scraped data",
                                "create workspaces"};
  ASSERT_EQ(migrations().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Binary mode keeps line ends as they are; a single changed byte would give another checksum.
    std::ifstream in(fs::path(GLEANARY_SOURCE_DIR) / "migrations" / files[i], std::ios::binary);
    std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Migration& m = migrations()[i];
    EXPECT_EQ(m.version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(m.description, descriptions[i]);
    EXPECT_EQ(m.sql, on_disk);
    EXPECT_EQ(m.checksum, sha384(on_disk));
  }
}

// Checks the helper itself on a known digest, so that the comparison with the embedded checksums
// does not rest on an untested function.
TEST(MigrationSet, Sha384MatchesKnownDigest) {
  Checksum abc = sha384("abc");
  EXPECT_EQ(abc[0], 0xcb);
  EXPECT_EQ(abc[1], 0x00);
  EXPECT_EQ(abc[47], 0xa7);
}

TEST_F(MigrationsTest, NewDatabaseGetsAllFourAndSecondRunChangesNothing) {
  ASSERT_FALSE(run_migrations(connection_).has_value());
  EXPECT_EQ(history(), (std::vector<std::string>{"1|create projects|1|48|1", "2|create run records|1|48|1",
                                                 "3|create run scraped data|1|48|1",
                                                 "4|create workspaces|1|48|1"}));
  const auto before = rows(connection_, "SELECT * FROM " + kHistory);
  ASSERT_FALSE(run_migrations(connection_).has_value());
  EXPECT_EQ(rows(connection_, "SELECT * FROM " + kHistory), before);
}

TEST_F(MigrationsTest, MissingMiddleVersionIsAppliedAfterTheChecks) {
  ASSERT_FALSE(run_migrations(connection_).has_value());
  // Dropping the table along with its row shows that the migration's SQL is run again, not just
  // recorded. Version 4 stays recorded and must not keep 3 from being applied.
  exec(connection_, "DROP TABLE run_scraped_data; DELETE FROM " + kHistory + " WHERE version = 3");
  ASSERT_FALSE(run_migrations(connection_).has_value());
  EXPECT_EQ(history().size(), 4u);
  EXPECT_EQ(value(connection_, "SELECT count(*) FROM sqlite_master WHERE name = 'run_scraped_data'"), "1");
}

TEST_F(MigrationsTest, VersionThreeDatabaseGetsWorkspacesAndKeepsProjectsStandalone) {
  // Stops before the workspace_id column exists, so the project below is an old row that migration
  // 4 has to extend with NULL.
  apply_first(connection_, 3);
  exec(connection_,
       "INSERT INTO projects (id, name, created_at, updated_at) VALUES ('p1', 'old', 't', 't')");
  ASSERT_FALSE(run_migrations(connection_).has_value());
  EXPECT_EQ(history().size(), 4u);
  EXPECT_EQ(value(connection_, "SELECT workspace_id IS NULL FROM projects WHERE id = 'p1'"), "1");
}

struct CraftedCase {
  const char* label;
  const char* tamper;  // run on a fully migrated database
  MigrationErrorKind kind;
  std::int64_t version;
};

TEST_F(MigrationsTest, ContradictingHistoriesAreRefused) {
  // The last case holds several contradictions at once: failed rows 3 and 4 and the unknown
  // version 7. The answer must be version 3 as partially applied.
  const CraftedCase cases[] = {
      {"unknown version", "INSERT INTO schema_migrations (version, description, success, checksum, "
                          "execution_time) VALUES (5, 'x', TRUE, x'00', 0)",
       MigrationErrorKind::AppliedButMissing, 5},
      {"changed checksum", "UPDATE schema_migrations SET checksum = x'0102' WHERE version = 2",
       MigrationErrorKind::Modified, 2},
      {"failed rows, lowest wins and precedes the other checks",
       "UPDATE schema_migrations SET success = FALSE WHERE version IN (3, 4);"
       "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
       "VALUES (7, 'x', TRUE, x'00', 0)",
       MigrationErrorKind::PartiallyApplied, 3},
  };
  // The tamper statements spell the table name out, so they depend on it.
  ASSERT_EQ(kHistory, "schema_migrations");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own file, since a refused history stays as it is and would affect the
    // next case.
    auto db = test::open_file(home_.path() / (std::string(c.label) + ".db"));
    ASSERT_FALSE(run_migrations(db).has_value());
    exec(db, c.tamper);
    const auto before = rows(db, "SELECT * FROM schema_migrations");
    auto error = run_migrations(db);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->version, c.version);
    EXPECT_EQ(rows(db, "SELECT * FROM schema_migrations"), before);
  }
}

TEST_F(MigrationsTest, ErrorTextsNameKindAndVersion) {
  EXPECT_EQ((MigrationError{MigrationErrorKind::AppliedButMissing, 5, {}}).diagnostic(),
            "AppliedButMissing: migration 5 was previously applied but is missing from the embedded migrations");
  EXPECT_EQ((MigrationError{MigrationErrorKind::Modified, 2, {}}).diagnostic(),
            "Modified: migration 2 was previously applied but has been modified");
  EXPECT_EQ((MigrationError{MigrationErrorKind::PartiallyApplied, 3, {}}).diagnostic(),
            "PartiallyApplied: migration 3 is partially applied; fix it and remove its row from the "
            "schema_migrations table");
  EXPECT_EQ((MigrationError{MigrationErrorKind::FailedToRun, 4, "boom"}).diagnostic(),
            "FailedToRun: migration 4 failed to run: boom");
  EXPECT_EQ((MigrationError{MigrationErrorKind::DatabaseError, 0, "boom"}).diagnostic(),
            "DatabaseError: while running migrations: boom");
}

TEST_F(MigrationsTest, ModifiedStopsBeforeLaterVersionsButAfterEarlierOnes) {
  ASSERT_FALSE(run_migrations(connection_).has_value());
  // Leaves version 2 as the sole row, with a wrong checksum. Version 1 is applied again first,
  // then 2 stops the run, so 3 and 4 are not tried and the history ends as 1 and 2.
  exec(connection_, "DELETE FROM " + kHistory + " WHERE version IN (1, 3, 4);"
                    "UPDATE " + kHistory + " SET checksum = x'00' WHERE version = 2");
  auto error = run_migrations(connection_);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, MigrationErrorKind::Modified);
  EXPECT_EQ(error->version, 2);
  EXPECT_EQ(rows(connection_, "SELECT version FROM " + kHistory + " ORDER BY version"),
            (std::vector<std::string>{"1", "2"}));
}

TEST_F(MigrationsTest, TablesWithoutHistoryFailOnTheColumnAdditionEveryTime) {
  ASSERT_FALSE(run_migrations(connection_).has_value());
  exec(connection_, "DELETE FROM " + kHistory);
  // Versions 1 to 3 can run over their existing tables and are recorded, but 4 adds a column that
  // is already there. The second attempt finds the first three recorded and fails at the same
  // point with the same text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto error = run_migrations(connection_);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, MigrationErrorKind::FailedToRun);
    EXPECT_EQ(error->version, 4);
    EXPECT_EQ(error->database_error,
              "error returned from database: (code: 1) duplicate column name: workspace_id");
    EXPECT_EQ(rows(connection_, "SELECT version FROM " + kHistory + " ORDER BY version"),
              (std::vector<std::string>{"1", "2", "3"}));
  }
}

TEST_F(MigrationsTest, FailedMigrationIsRolledBackWhole) {
  // A stray table with the workspaces name but other columns makes migration 4's index fail
  // after its column addition succeeded; the addition must be undone with it.
  apply_first(connection_, 3);
  exec(connection_, "CREATE TABLE workspaces (id TEXT PRIMARY KEY)");
  auto error = run_migrations(connection_);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, MigrationErrorKind::FailedToRun);
  EXPECT_EQ(error->version, 4);
  EXPECT_EQ(error->database_error, "error returned from database: (code: 1) no such column: updated_at");
  // A column left behind would make the next attempt fail with a duplicate column name, even after
  // the stray table was gone.
  EXPECT_EQ(value(connection_, "SELECT count(*) FROM pragma_table_info('projects') WHERE name = 'workspace_id'"),
            "0");
  EXPECT_EQ(history().size(), 3u);
}

}  // namespace
}  // namespace gleanary::db

// The schema as the store commands see it: through a pooled connection of a started database.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "db/db_helpers.h"
#include "db/setup.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

using test::exec;
using test::value;

// Runs the real startup against a temporary home and keeps one pooled connection for the whole
// test, so the SQL here meets the same tables and connection settings as the commands do.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DatabaseSetupOptions options;
    // The setup messages are collected here to keep them out of the test output.
    options.out = &sink_;
    options.err = &sink_;
    options.executable_path = home_.path() / "gleanary";
    auto pool = init_database(options);
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = *pool;
    auto lease = pool_->acquire();
    ASSERT_TRUE(lease.ok()) << lease.error();
    // A lease can only come from a running pool, so the member starts empty and is filled here by
    // a move.
    lease_.emplace(std::move(*lease));
  }

  Connection& db() { return lease_->connection(); }

  // Declared first and so destroyed last: the folder has to outlive the pool that has its database
  // file open.
  testing::TempHome home_;
  std::ostringstream sink_;
  std::shared_ptr<DbPool> pool_;
  std::optional<DbPool::Lease> lease_;  // released before the pool goes
};

// Inserts giving only the columns that have no default.
std::string insert_block(const std::string& values) {
  return "INSERT INTO project_blocks (id, project_id, block_id, block_type, title, description, position_x,"
         " position_y, created_at, updated_at) VALUES (" + values + ");";
}

// Leaves out status, duration, records_extracted, output_files and metadata so that their defaults
// apply. The values are pasted in as SQL, so callers write the quotes themselves.
std::string insert_run(const std::string& values) {
  return "INSERT INTO run_records (id, project_id, timestamp, trigger_type, created_at) VALUES (" + values + ");";
}

std::string count(Connection& db, const std::string& table) {
  return value(db, "SELECT count(*) FROM " + table);
}

TEST_F(SchemaTest, DeletingProjectCascadesAndDeletingWorkspaceLeavesProjectsStandalone) {
  Connection& db = this->db();
  // Parents are inserted before their children, because foreign keys are checked at each insert.
  exec(db,
       "INSERT INTO workspaces (id, name, created_at, updated_at) VALUES ('w1', 'W', 't', 't');"
       "INSERT INTO projects (id, name, created_at, updated_at, workspace_id) VALUES ('p1', 'P', 't', 't', 'w1');"
       "INSERT INTO projects (id, name, created_at, updated_at, workspace_id) VALUES ('p2', 'Q', 't', 't', 'w1');" +
           insert_block("'b1', 'p1', 'navigate-1', 'input', 'N', '', 1.5, 2, 't', 't'") +
           "INSERT INTO project_connections VALUES ('c1', 'p1', 'navigate-1', 'out', 'click-2', 'in', 't');" +
           insert_run("'r1', 'p1', 't', 'manual', 't'") + "INSERT INTO run_scraped_data VALUES ('r1', '[]', 't');");

  // The scraped data refers only to run r1, so it must go in a second step: the project removes
  // the run, and the run removes its data.
  exec(db, "DELETE FROM projects WHERE id = 'p1'");
  for (const char* table : {"project_blocks", "project_connections", "run_records", "run_scraped_data"}) {
    EXPECT_EQ(count(db, table), "0") << table;
  }

  exec(db, "DELETE FROM workspaces WHERE id = 'w1'");
  // p2 survives with its workspace cleared. The only remaining row reads p2|1, where 1 means the
  // column is NULL.
  EXPECT_EQ(value(db, "SELECT id, workspace_id IS NULL FROM projects"), "p2|1");
}

TEST_F(SchemaTest, DefaultsAndConstraintsGiveTheDatabaseTexts) {
  Connection& db = this->db();
  // 'any trigger' is accepted, so the schema doesn't limit trigger_type as it limits status.
  exec(db, "INSERT INTO projects (id, name, created_at, updated_at) VALUES ('p1', 'P', 't', 't');" +
               insert_block("'b1', 'p1', 'x', 'input', 'N', '', 0, 0, 't', 't'") +
               insert_run("'r1', 'p1', 't', 'any trigger', 't'"));
  EXPECT_EQ(value(db, "SELECT color, status, workspace_id IS NULL FROM projects"), "bg-blue-500|draft|1");
  EXPECT_EQ(value(db, "SELECT config FROM project_blocks"), "{}");
  EXPECT_EQ(value(db, "SELECT status, duration, records_extracted, output_files, metadata FROM run_records"),
            "running|0|0|[]|{}");

  // 275 is the constraint code 19 plus 1 * 256, a failed CHECK. Only the start is compared, since
  // SQLite adds which constraint failed.
  auto bad_status = db.execute_script(
      "INSERT INTO projects (id, name, status, created_at, updated_at) VALUES ('p2', 'P', 'paused', 't', 't')");
  ASSERT_FALSE(bad_status.ok());
  EXPECT_TRUE(bad_status.error().starts_with("error returned from database: (code: 275) CHECK constraint failed"))
      << bad_status.error();

  // A prepared statement checks the other way to write. Preparing and binding succeed, and the
  // missing project shows only when the statement runs.
  auto orphan = db.prepare(
      "INSERT INTO run_records (id, project_id, timestamp, trigger_type, created_at) VALUES (?1, ?2, 't', 'manual', 't')");
  ASSERT_TRUE(orphan.ok());
  ASSERT_TRUE(orphan->bind_text(1, "r2").ok());
  ASSERT_TRUE(orphan->bind_text(2, "no such project").ok());
  auto refused = orphan->run();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  // Only r1 from the start of the test remains.
  EXPECT_EQ(count(db, "run_records"), "1");
}

}  // namespace
}  // namespace gleanary::db

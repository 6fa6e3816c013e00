// Saving and loading canvases: one transaction per save, rows under the saved project.
#include <gtest/gtest.h>

#include "db/db_commands.h"
#include "db/store_fixture.h"
#include "records/canvas.h"

namespace gleanary::db {
namespace {

using json::Value;
namespace cmd = commands;

// Feeds canvases to the store as JSON items, so that each test also passes through the records'
// decoding before the save command runs.
class CanvasStoreTest : public test::StoreTest {
 protected:
  std::string new_project(const std::string& name) {
    auto request =
        records::CreateProjectRequest::deserialize(Value{{"name", name}, {"color", "c"}});
    return ok(cmd::create_project(*pool_, *request))["id"];
  }

  // The project id in the item is a decoy: the row must land under the project passed to the save.
  // One position is a whole number and the other a fraction, to show that both are stored as
  // floating point.
  static Value block(const std::string& id, const std::string& project_id = "ignored") {
    return {{"id", id},           {"project_id", project_id}, {"block_id", "navigate-1"},
            {"block_type", "input"}, {"title", "Open"},       {"description", ""},
            {"position_x", 120},  {"position_y", 80.5},        {"config", "{\"url\":\"x\"}"},
            {"created_at", "2024-01-01T00:00:00.000Z"}, {"updated_at", "2024-01-01T00:00:00.000Z"}};
  }
  // The target block does not exist in these tests, so a save that succeeds shows that the ends of
  // a connection are not checked against the blocks.
  static Value connection(const std::string& id) {
    return {{"id", id},          {"project_id", ""},         {"from_block_id", "navigate-1"},
            {"from_connector_id", "right"}, {"to_block_id", "nowhere-2"}, {"to_connector_id", "left"},
            {"created_at", "2024-01-01T00:00:00.000Z"}};
  }

  // Lists of JSON items, decoded as the page's arguments are.
  using Items = std::vector<Value>;
  // Records a test failure besides returning the error; otherwise a test that expects a refused
  // save could take a badly built item for the refusal it wants.
  static Result<std::string> decode_failed(const std::string& what) {
    ADD_FAILURE() << what;
    return make_error(what);
  }
  // Decodes every item before calling the command, so an undecodable one returns early with
  // nothing written.
  Result<std::string> save(const std::string& project_id, const Items& blocks,
                           const Items& connections) {
    std::vector<records::ProjectBlock> b;
    for (const auto& item : blocks) {
      auto decoded = records::ProjectBlock::deserialize(item);
      if (!decoded) return decode_failed(decoded.error());
      b.push_back(*decoded);
    }
    std::vector<records::ProjectConnection> c;
    for (const auto& item : connections) {
      auto decoded = records::ProjectConnection::deserialize(item);
      if (!decoded) return decode_failed(decoded.error());
      c.push_back(*decoded);
    }
    return cmd::save_project_canvas(*pool_, project_id, b, c);
  }
};

TEST_F(CanvasStoreTest, SavedCanvasLoadsBackUnderTheSavedProject) {
  const std::string p = new_project("A");
  // Read before the save and without a WHERE, which works because this test has a single project.
  const std::string stamp = one("SELECT updated_at FROM projects");
  Value b1 = block("row-1", "someone-else");
  Value b2 = block("row-2", "");
  b2["config"] = "not json";
  EXPECT_TRUE(ok(save(p, {b1, b2}, {connection("con-1")})).is_null());

  Value details = ok(cmd::get_project_with_details(*pool_, p));
  EXPECT_EQ(details["project"], ok(cmd::get_project(*pool_, p)));
  EXPECT_NE(details["project"]["updated_at"], stamp);
  ASSERT_EQ(details["blocks"].size(), 2u);
  for (const auto& stored : details["blocks"]) EXPECT_EQ(stored["project_id"], p);
  EXPECT_EQ(details["connections"][0]["project_id"], p);
  EXPECT_EQ(details["connections"][0]["to_block_id"], "nowhere-2");
  // Positions come back as floating point numbers, texts unchanged.
  const std::string text = *cmd::get_project_with_details(*pool_, p);
  // Matched against the reply's raw text, so that the .0 of 120.0, the order of the keys and the
  // escaping inside config count as well.
  EXPECT_NE(text.find(R"("position_x":120.0,"position_y":80.5,"config":"{\"url\":\"x\"}")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("config":"not json")"), std::string::npos);
  EXPECT_EQ(all("SELECT typeof(position_x), position_x FROM project_blocks WHERE id = 'row-1'"),
            std::vector<std::string>{"real|120.0"});
}

// Each case fails at an insert, after the old rows of B were deleted in the same transaction, so
// only a rollback can bring b-1 back. With the repeated block, the first b-2 goes in and the
// second one fails. Block a-1 belongs to A, whose rows a save of B does not delete: ids are unique
// across projects, not within one. The repeated connection fails in the second table. Code 1555 is
// SQLite's constraint error 19 plus 6 * 256, the primary key variant.
TEST_F(CanvasStoreTest, FailedSaveLeavesThePreviousCanvasWhole) {
  const std::string a = new_project("A");
  const std::string b = new_project("B");
  ASSERT_TRUE(save(a, {block("a-1"), block("a-2")}, {connection("a-c")}).ok());
  ASSERT_TRUE(save(b, {block("b-1")}, Items{}).ok());
  const std::string unique =
      "error returned from database: (code: 1555) UNIQUE constraint failed: ";
  struct Case {
    const char* what;
    Items blocks;
    Items connections;
    std::string error;
  };
  const Case cases[] = {
      {"repeated block id", {block("b-2"), block("b-2")}, {},
       unique + "project_blocks.id"},
      {"block id of another project", {block("a-1")}, {},
       unique + "project_blocks.id"},
      {"repeated connection id", {}, {connection("x"), connection("x")},
       unique + "project_connections.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a difference points to the case named in the trace.
    auto before = snapshot();
    auto saved = save(b, c.blocks, c.connections);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(snapshot(), before);
  }
  EXPECT_EQ(ok(cmd::get_project_with_details(*pool_, b))["blocks"][0]["id"], "b-1");
}

TEST_F(CanvasStoreTest, UnknownProject) {
  new_project("A");
  auto before = snapshot();
  // Nothing to insert: the deletes and the stamp match no row, which is no failure.
  EXPECT_TRUE(ok(save("missing", Items{}, Items{})).is_null());
  // The block is filed under "missing", which has no project row, so the foreign key refuses it:
  // 787 is 19 + 3 * 256. This depends on foreign keys being switched on for the pool's
  // connections.
  auto refused = save("missing", {block("x-1")}, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
  // Loading an unknown project succeeds with null instead of failing.
  EXPECT_TRUE(ok(cmd::get_project_with_details(*pool_, "missing")).is_null());
}

TEST_F(CanvasStoreTest, EmptySaveClearsTheCanvasAndStampsTheProject) {
  const std::string p = new_project("A");
  const std::string q = new_project("B");
  // A project without a canvas yields empty arrays, not null or absent keys.
  EXPECT_EQ(ok(cmd::get_project_with_details(*pool_, p)),
            (Value{{"project", ok(cmd::get_project(*pool_, p))},
                   {"blocks", Value::array()},
                   {"connections", Value::array()}}));
  ASSERT_TRUE(save(p, {block("p-1")}, {connection("p-c")}).ok());
  ASSERT_TRUE(save(q, {block("q-1")}, Items{}).ok());
  // Taken after the first save, so the later comparison shows that the empty save stamps the
  // project by itself.
  const std::string stamp = one("SELECT updated_at FROM projects WHERE id = '" + p + "'");
  ASSERT_TRUE(save(p, Items{}, Items{}).ok());
  EXPECT_EQ(one("SELECT count(*) FROM project_blocks WHERE project_id = '" + p + "'"), "0");
  // Counts the whole table, since p had the only connection.
  EXPECT_EQ(one("SELECT count(*) FROM project_connections"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM project_blocks WHERE project_id = '" + q + "'"), "1");
  EXPECT_NE(one("SELECT updated_at FROM projects WHERE id = '" + p + "'"), stamp);
  // The saved project moves to the front of the list.
  EXPECT_EQ(ok(cmd::get_all_projects(*pool_))[0]["id"], p);
}

TEST_F(CanvasStoreTest, RowsWrittenByAnotherToolLoadByPosition) {
  const std::string p = new_project("A");
  // The values follow the table's column order, with types the page would not send: a quoted
  // '12.5' for position_x and a bare 7 for config. They must load as a number and as text. Row r2
  // goes in first but has the later created_at, so insertion order would give the wrong result.
  test::exec(sql_, "INSERT INTO project_blocks VALUES ('r2', '" + p +
                       "', 'k-2', 'process', 't', '', '12.5', 3, 7, '2', '2');"
                       "INSERT INTO project_blocks VALUES ('r1', '" + p +
                       "', 'k-1', 'input', 't', 'd', 1, 2, '{}', '1', '1');");
  Value blocks = ok(cmd::get_project_with_details(*pool_, p))["blocks"];
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["id"], "r1");  // ordered by created_at
  EXPECT_EQ(blocks[1]["position_x"], 12.5);
  EXPECT_EQ(blocks[1]["config"], "7");
}

}  // namespace
}  // namespace gleanary::db

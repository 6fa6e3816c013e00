// Project and workspace commands against a real, migrated database file.
#include <gtest/gtest.h>

#include <thread>

#include "db/db_commands.h"
#include "db/store_fixture.h"
#include "records/projects.h"

namespace gleanary::db {
namespace {

using json::Value;
namespace cmd = commands;

// Tests write requests as JSON, and the helpers decode them into the request types the commands
// take. The create helpers unwrap the answer, while update_project and move_project hand back the
// raw result, because some tests expect an error from them. sql_ reads the stored rows directly,
// beside the commands.
class ProjectStoreTest : public test::StoreTest {
 protected:
  Value create_project(const Value& request) {
    auto decoded = records::CreateProjectRequest::deserialize(request);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return ok(cmd::create_project(*pool_, *decoded));
  }
  Value create_workspace(const std::string& name) {
    auto decoded = records::CreateWorkspaceRequest::deserialize(
        Value{{"name", name}, {"color", "bg-[#4589ff]"}});
    return ok(cmd::create_workspace(*pool_, *decoded));
  }
  Result<std::string> update_project(const std::string& id, const Value& request) {
    auto decoded = records::UpdateProjectRequest::deserialize(request);
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return cmd::update_project(*pool_, id, *decoded);
  }
  Result<std::string> move_project(const std::string& id, const Value& request) {
    auto decoded = records::MoveProjectRequest::deserialize(request);
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return cmd::move_project(*pool_, id, *decoded);
  }
  std::string updated_at(const std::string& id) {
    return one("SELECT updated_at FROM projects WHERE id = '" + id + "'");
  }
  // Lets the clock move on so a new time text differs from the last.
  static void tick() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

TEST_F(ProjectStoreTest, CreateStoresDraftWithOneTimeAndNullsForAbsentFields) {
  // The request also carries a status and an unknown key. Neither is refused, but the status is
  // not taken over: a new project is a draft.
  Value project = create_project({{"name", "Prices"}, {"color", "bg-[#4589ff]"},
                                  {"status", "archived"}, {"extra", 1}});
  EXPECT_EQ(project["status"], "draft");
  EXPECT_EQ(project["created_at"], project["updated_at"]);
  EXPECT_TRUE(test::is_store_time(project["created_at"].get<std::string>()));
  EXPECT_EQ(project["id"].get<std::string>().size(), 36u);
  EXPECT_TRUE(project["description"].is_null());
  EXPECT_TRUE(project["template_id"].is_null());
  EXPECT_TRUE(project["workspace_id"].is_null());
  // The answer is the row as stored, key for key.
  EXPECT_EQ(ok(cmd::get_project(*pool_, project["id"])), project);
  // quote() turns NULL into the text NULL; without it a single NULL would make the whole joined
  // expression NULL.
  EXPECT_EQ(one("SELECT quote(description) || quote(template_id) || quote(workspace_id) || status "
                "FROM projects"),
            "NULLNULLNULLdraft");
}

// The cases share one project, so each starts from the row the one before left: the status becomes
// archived, then all five fields change, then the name alone. A null key counts as absent in an
// update, and a request with no field present must leave updated_at alone.
TEST_F(ProjectStoreTest, UpdateWritesOnlyPresentFieldsAndNothingWhenNoneIs) {
  Value ws = create_workspace("W");
  const std::string id =
      create_project({{"name", "A"}, {"description", "d"}, {"color", "c"}})["id"];
  struct Case {
    const char* what;
    Value request;
    const char* row;  // name|description|color|status|workspace_id after the update
    bool touches_time;
  };
  const std::string w = ws["id"];
  const Case cases[] = {
      {"empty request", Value::object(), "A|d|c|draft|NULL", false},
      {"every key null",
       {{"name", nullptr}, {"description", nullptr}, {"color", nullptr}, {"status", nullptr},
        {"workspace_id", nullptr}},
       "A|d|c|draft|NULL", false},
      {"status only", {{"status", "archived"}}, "A|d|c|archived|NULL", true},
      {"all five",
       {{"workspace_id", w}, {"status", "active"}, {"color", "c2"}, {"description", "d2"},
        {"name", "B"}},
       nullptr, true},
      {"null description keeps it", {{"description", nullptr}, {"name", "C"}}, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = updated_at(id);
    // Without the wait, an update within the same clock step could store an equal time and look
    // like no write.
    tick();
    Value answer = ok(update_project(id, c.request));
    const std::string row =
        one("SELECT name, description, color, status, workspace_id FROM projects");
    // Two cases give no row, as theirs contains the workspace id made at run time; the check after
    // the loop covers their combined result.
    if (c.row) {
      EXPECT_EQ(row, c.row);
    }
    EXPECT_EQ(answer, ok(cmd::get_project(*pool_, id)));
    EXPECT_EQ(updated_at(id) != before, c.touches_time);
  }
  EXPECT_EQ(one("SELECT name, description, color, status, workspace_id FROM projects"),
            "C|d2|c2|active|" + w);
}

// An unknown id is not an error: the answer is JSON null. The snapshot shows that no row was
// created or touched, even for a move with an empty request.
TEST_F(ProjectStoreTest, UpdateAndMoveOfUnknownIdAnswerNullAndChangeNothing) {
  create_project({{"name", "A"}, {"color", "c"}});
  auto before = snapshot();
  EXPECT_TRUE(ok(update_project("missing", {{"name", "X"}})).is_null());
  EXPECT_TRUE(ok(move_project("missing", Value::object())).is_null());
  EXPECT_TRUE(ok(cmd::get_project(*pool_, "missing")).is_null());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectStoreTest, UnknownWorkspaceIsRefusedByTheForeignKey) {
  const std::string id = create_project({{"name", "A"}, {"color", "c"}})["id"];
  auto before = snapshot();
  // 787 is SQLite's extended code for a foreign key failure: 19, the general constraint error,
  // plus 3 times 256.
  const std::string fk = "error returned from database: (code: 787) FOREIGN KEY constraint failed";
  auto moved = move_project(id, {{"workspace_id", "nowhere"}});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), fk);
  auto updated = update_project(id, {{"workspace_id", "nowhere"}});
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error(), fk);
  // Creating with an unknown workspace has to fail like the move and the update, and leave no
  // half-made project behind.
  auto request = records::CreateProjectRequest::deserialize(
      Value{{"name", "B"}, {"color", "c"}, {"workspace_id", "nowhere"}});
  auto created = cmd::create_project(*pool_, *request);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), fk);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectStoreTest, ListsFilterByWorkspaceAndPutTheLastChangedFirst) {
  const std::string w = create_workspace("W")["id"];
  const std::string a = create_project({{"name", "A"}, {"color", "c"}, {"workspace_id", w}})["id"];
  // The lists are ordered by updated_at, so the three projects need different times for their
  // order to be fixed.
  tick();
  const std::string b = create_project({{"name", "B"}, {"color", "c"}})["id"];
  tick();
  const std::string c = create_project({{"name", "C"}, {"color", "c"}})["id"];
  // Reduces a list to its ids in answer order, so that one comparison checks both content and
  // order.
  auto ids = [](const Value& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["id"]);
    return out;
  };
  EXPECT_EQ(ids(ok(cmd::get_all_projects(*pool_))), (std::vector<std::string>{c, b, a}));
  EXPECT_EQ(ids(ok(cmd::get_projects_by_workspace(*pool_, w))), (std::vector<std::string>{a}));
  EXPECT_EQ(ids(ok(cmd::get_standalone_projects(*pool_))), (std::vector<std::string>{c, b}));
  EXPECT_EQ(ok(cmd::get_projects_by_workspace(*pool_, "nowhere")), Value::array());

  // Moving out of the workspace makes A standalone and, being newest, first.
  tick();
  // In a move, null means out of the workspace, whereas an update reads null as no change.
  Value moved = ok(move_project(a, {{"workspace_id", nullptr}}));
  EXPECT_TRUE(moved["workspace_id"].is_null());
  EXPECT_EQ(ids(ok(cmd::get_standalone_projects(*pool_))), (std::vector<std::string>{a, c, b}));
  EXPECT_EQ(ok(cmd::get_projects_by_workspace(*pool_, w)), Value::array());
}

TEST_F(ProjectStoreTest, DeleteWritesBothLinesAndCascadesToCanvasRunsAndData) {
  const std::string id = create_project({{"name", "A"}, {"color", "c"}})["id"];
  // Puts one row in each dependent table. The scraped data names run r1 and not the project, so it
  // has to go by way of the run.
  test::exec(sql_, "INSERT INTO project_blocks VALUES ('b1', '" + id +
                       "', 'navigate-1', 'input', 't', 'd', 1, 2, '{}', 'x', 'x');"
                       "INSERT INTO project_connections VALUES ('c1', '" + id +
                       "', 'a', 'right', 'b', 'left', 'x');"
                       "INSERT INTO run_records (id, project_id, timestamp, trigger_type, "
                       "created_at) VALUES ('r1', '" + id + "', 't', 'manual', 't');"
                       "INSERT INTO run_scraped_data VALUES ('r1', '[]', 't');");
  struct Case {
    std::string id;
    const char* answer;
    const char* rows;
  };
  // Deleting twice, or deleting an empty id, is no error: the answer is false with 0 rows, and
  // both console lines are still printed.
  for (const Case& c : {Case{id, "true", "1"}, Case{id, "false", "0"}, Case{"", "false", "0"}}) {
    ::testing::internal::CaptureStdout();
    auto answer = cmd::delete_project(*pool_, c.id);
    // The capture has to end before the assertions, as a failing ASSERT returns at once and would
    // leave stdout redirected.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(printed, "Attempting to delete project with id: " + c.id +
                           "\nDelete project result: " + c.rows + " rows affected\n");
  }
  for (const char* table : {"projects", "project_blocks", "project_connections", "run_records",
                            "run_scraped_data"}) {
    EXPECT_EQ(one(std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
}

TEST_F(ProjectStoreTest, WorkspaceUpdateWritesOnlyPresentFields) {
  // An empty name is accepted and stored as it is.
  Value ws = create_workspace("");
  EXPECT_EQ(ws["name"], "");
  EXPECT_EQ(ws["created_at"], ws["updated_at"]);
  EXPECT_TRUE(test::is_store_time(ws["created_at"].get<std::string>()));
  const std::string id = ws["id"];
  auto update = [&](const Value& request) {
    return ok(cmd::update_workspace(*pool_, id,
                                    *records::UpdateWorkspaceRequest::deserialize(request)));
  };
  tick();
  // ws holds the time from creation and tick() has let the clock move on, so equality here and in
  // the next check shows that updated_at was not renewed.
  EXPECT_EQ(update(Value::object()), ws);
  EXPECT_EQ(update({{"name", nullptr}, {"description", nullptr}, {"color", nullptr}}), ws);
  // An empty description is a value and is written; a null one, as in the later update, keeps what
  // is stored.
  Value changed = update({{"description", ""}, {"color", "c2"}});
  EXPECT_EQ(changed["description"], "");
  EXPECT_EQ(changed["color"], "c2");
  EXPECT_EQ(changed["created_at"], ws["created_at"]);
  EXPECT_NE(changed["updated_at"], ws["updated_at"]);
  EXPECT_EQ(update({{"description", nullptr}, {"name", "N"}})["description"], "");
  // The single answer and the list must describe a workspace alike; this test makes just one, so
  // index 0 is it.
  EXPECT_EQ(ok(cmd::get_workspace(*pool_, id)), ok(cmd::get_all_workspaces(*pool_))[0]);

  auto before = snapshot();
  EXPECT_TRUE(ok(cmd::update_workspace(*pool_, "missing",
                                       *records::UpdateWorkspaceRequest::deserialize(
                                           Value{{"name", "X"}})))
                  .is_null());
  EXPECT_TRUE(ok(cmd::get_workspace(*pool_, "missing")).is_null());
  EXPECT_EQ(snapshot(), before);
}

// Each pass makes its own workspace, project and block. The project kept by the first pass stays
// in the database, so the checks select by id rather than count whole tables.
TEST_F(ProjectStoreTest, DeleteWorkspaceKeepsOrDeletesItsProjects) {
  for (bool delete_projects : {false, true}) {
    SCOPED_TRACE(delete_projects);
    const std::string w = create_workspace("W")["id"];
    const std::string p =
        create_project({{"name", "P"}, {"color", "c"}, {"workspace_id", w}})["id"];
    test::exec(sql_, "INSERT INTO project_blocks VALUES ('b-" + p + "', '" + p +
                         "', 'navigate-1', 'input', 't', 'd', 1, 2, '{}', 'x', 'x')");
    // A kept project loses its workspace_id but keeps its time, unlike in move_project, so
    // deleting a workspace does not move its projects up the list.
    const std::string stamp = updated_at(p);
    tick();
    EXPECT_EQ(ok(cmd::delete_workspace(*pool_, w, delete_projects)), true);
    EXPECT_EQ(one("SELECT count(*) FROM workspaces WHERE id = '" + w + "'"), "0");
    if (delete_projects) {
      EXPECT_EQ(one("SELECT count(*) FROM projects WHERE id = '" + p + "'"), "0");
      EXPECT_EQ(one("SELECT count(*) FROM project_blocks WHERE project_id = '" + p + "'"), "0");
    } else {
      EXPECT_EQ(one("SELECT quote(workspace_id) FROM projects WHERE id = '" + p + "'"), "NULL");
      EXPECT_EQ(updated_at(p), stamp);
      EXPECT_EQ(one("SELECT count(*) FROM project_blocks WHERE project_id = '" + p + "'"), "1");
    }
  }
  auto before = snapshot();
  // An unknown workspace answers false in both modes and is no error.
  EXPECT_EQ(ok(cmd::delete_workspace(*pool_, "missing", true)), false);
  EXPECT_EQ(ok(cmd::delete_workspace(*pool_, "missing", false)), false);
  EXPECT_EQ(snapshot(), before);
}

// RAISE(ABORT) undoes the failing statement alone and leaves the transaction open, so the project
// deleted earlier in it comes back only through a rollback of the whole transaction.
TEST_F(ProjectStoreTest, DeleteWorkspaceRollsBackWhenAStatementFails) {
  const std::string w = create_workspace("W")["id"];
  const std::string p = create_project({{"name", "P"}, {"color", "c"}, {"workspace_id", w}})["id"];
  // A trigger that refuses the workspace row's deletion fails the transaction's last step.
  test::exec(sql_,
             "CREATE TRIGGER keep_workspace BEFORE DELETE ON workspaces "
             "BEGIN SELECT RAISE(ABORT, 'kept'); END");
  auto before = snapshot();
  auto deleted = cmd::delete_workspace(*pool_, w, true);
  ASSERT_FALSE(deleted.ok());
  // 1811 is the extended code for a constraint raised by a trigger, 19 plus 7 times 256; the
  // message is the trigger's own text.
  EXPECT_EQ(deleted.error(), "error returned from database: (code: 1811) kept");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(one("SELECT workspace_id FROM projects WHERE id = '" + p + "'"), w);
}

}  // namespace
}  // namespace gleanary::db

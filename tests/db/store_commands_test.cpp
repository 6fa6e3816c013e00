// The database commands end to end: the headless harness as a real process on a temporary
// HOME, the database file inspected with SQL afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "db/db_helpers.h"
#include "db/invoke_session.h"
#include "db/store_fixture.h"
#include "json/text_parser.h"
#include "records/export.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

using Json = nlohmann::ordered_json;
using test::invoke_one;
using test::nested;
using test::run_invoke;

// Sends commands to the headless harness and checks both the replies and the rows they leave in
// the database file. ok() and err() send one command and return its JSON or its error text;
// run_invoke() sends several in one session when their order or the other printed lines matter.
// sql() looks at the same file from outside, so a command has to run first to create and migrate
// it. Tests of refused commands take a snapshot() before and compare it after, which shows that
// nothing was written.
class StoreCommandsTest : public ::testing::Test {
 protected:
  // The reply of one command that must succeed.
  Json ok(const std::string& line) {
    auto reply = invoke_one(home_.path(), line);
    EXPECT_TRUE(reply.ok) << line << " -> " << reply.body;
    // A fatal assertion cannot be used in a function that returns a value, so a failed command is
    // recorded and the test goes on with a JSON null.
    return reply.ok ? reply.json() : Json();
  }
  // The error text of one command that must fail.
  std::string err(const std::string& line) {
    auto reply = invoke_one(home_.path(), line);
    EXPECT_FALSE(reply.ok) << line << " -> " << reply.body;
    return reply.ok ? std::string() : reply.error();
  }
  // Each call opens its own connection, and the callers drop it after use, so no lock of theirs is
  // held while the next command runs.
  Connection sql() { return test::open_file(test::database_file(home_.data_home())); }
  std::string one(const std::string& query) {
    auto c = sql();
    return test::value(c, query);
  }
  std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    auto c = sql();
    for (const char* table : {"workspaces", "projects", "project_blocks", "project_connections",
                              "run_records", "run_scraped_data"}) {
      // Sorting by the first column makes two snapshots comparable whatever order the rows are
      // read in, and the table name in front tells equal rows of different tables apart.
      for (auto& row : test::rows(c, std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
        out.push_back(std::string(table) + ":" + row);
      }
    }
    return out;
  }
  // The extra text is pasted right after the color value, so it must begin with a comma, as in
  // ,"description":"about".
  std::string new_project(const std::string& extra = "") {
    return ok(R"(create_project {"request":{"name":"P","color":"bg-[#4589ff]")" + extra + "}}")
        ["id"];
  }
  std::string new_run(const std::string& project) {
    return ok(R"(create_run_record {"request":{"project_id":")" + project +
              R"(","trigger_type":"manual"}})")["id"];
  }
  // The row_id is the table's key, while block_id is the name that connections refer to. The
  // config is JSON text inside a JSON string, hence the escaped quotes, and x is written as an
  // integer on purpose.
  static std::string block(const std::string& row_id, const std::string& block_id, int x) {
    return R"({"id":")" + row_id + R"(","project_id":"","block_id":")" + block_id +
           R"(","block_type":"input","title":"Open","description":"d","position_x":)" +
           std::to_string(x) +
           R"(,"position_y":80.5,"config":"{\"url\":\"https://a.test\"}","created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-01T10:00:00.000Z"})";
  }
  // The ends are fixed to navigate-1 and click-2. The store does not require both blocks to be on
  // the canvas: the workspace test saves this connection with navigate-1 alone.
  static std::string connection(const std::string& row_id) {
    return R"({"id":")" + row_id +
           R"(","project_id":"","from_block_id":"navigate-1","from_connector_id":"right","to_block_id":"click-2","to_connector_id":"left","created_at":"2024-05-01T10:00:00.000Z"})";
  }
  // Both lists are rows already joined with commas; an empty string gives an empty array.
  std::string save_line(const std::string& project, const std::string& blocks,
                        const std::string& connections) {
    return R"(save_project_canvas {"projectId":")" + project + R"(","blocks":[)" + blocks +
           R"(],"connections":[)" + connections + "]}";
  }

  testing::TempHome home_;
};

TEST_F(StoreCommandsTest, CreateProjectStoresDraftWithOneTime) {
  Json project = ok(
      R"(create_project {"request":{"name":"P","color":"bg-[#4589ff]","status":"archived"}})");
  // The request asked for "archived"; a new project starts as a draft regardless.
  EXPECT_EQ(project["status"], "draft");
  EXPECT_EQ(project["created_at"], project["updated_at"]);
  EXPECT_TRUE(test::is_store_time(project["created_at"]));
  const std::string id = project["id"];
  // The parentheses matter: in SQLite || binds tighter than =, so without them the joined text
  // would be compared with updated_at. Equal times give 1, hence "draft|1".
  EXPECT_EQ(one("SELECT status || '|' || (created_at = updated_at) FROM projects WHERE id = '" +
                id + "'"),
            "draft|1");
}

TEST_F(StoreCommandsTest, UpdateProjectWithNothingPresentChangesNothing) {
  const std::string id = new_project();
  const auto before = snapshot();
  // A null name counts as absent, so the row keeps its name and also its updated_at, which the
  // snapshot would show.
  Json unchanged = ok(R"(update_project {"id":")" + id + R"(","request":{"name":null}})");
  EXPECT_EQ(unchanged, ok(R"(get_project {"id":")" + id + R"("})"));
  EXPECT_EQ(snapshot(), before);
}

// Arguments that do not decode end a writing command before it touches the database.
TEST_F(StoreCommandsTest, BadArgumentsLeaveTheDatabaseUntouched) {
  const std::string id = new_project();
  const std::string w = ok(R"(create_workspace {"request":{"name":"W","color":"c"}})")["id"];
  std::string config_as_object = block("r1", "navigate-1", 1);
  // Swaps the quoted config text, quotes included, for a bare {}, so the field holds an object
  // where a string is expected.
  config_as_object.replace(config_as_object.find(R"("{\"url\":\"https://a.test\"}")"),
                           std::string(R"("{\"url\":\"https://a.test\"}")").size(), "{}");
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {R"(update_project {"id":")" + id + R"(","request":{"status":"bogus"}})",
       "invalid args `request` for command `update_project`: unknown variant `bogus`, "
       "expected one of `draft`, `active`, `completed`, `archived`"},
      {R"(update_project {"request":{"name":"X"}})",
       "invalid args `id` for command `update_project`: command update_project missing "
       "required key id"},
      {R"(create_workspace {"request":{"name":5,"color":"c"}})",
       "invalid args `request` for command `create_workspace`: invalid type: integer `5`, "
       "expected a string"},
      {R"(delete_workspace {"id":")" + w + R"(","deleteProjects":"true"})",
       "invalid args `deleteProjects` for command `delete_workspace`: invalid type: string "
       "\"true\", expected a boolean"},
      {save_line(id, config_as_object, ""),
       "invalid args `blocks` for command `save_project_canvas`: invalid type: map, expected a "
       "string"},
  };
  const auto before = snapshot();
  // The snapshot is compared after each case, so a write is pinned to the line that made it.
  for (const auto& c : cases) {
    EXPECT_EQ(err(c.line), c.error) << c.line;
    EXPECT_EQ(snapshot(), before) << c.line;
  }
}

TEST_F(StoreCommandsTest, DeleteWorkspaceKeepsOrDeletesItsProjects) {
  for (bool delete_projects : {false, true}) {
    SCOPED_TRACE(delete_projects);
    const std::string w = ok(R"(create_workspace {"request":{"name":"W","color":"c"}})")["id"];
    const std::string p = new_project(R"(,"workspace_id":")" + w + "\"");
    // Both rounds use one database, and the project kept by the first round is still there in the
    // second. Row ids built from the project id avoid a key clash, and the project queries below
    // filter by that id for the same reason.
    ok(save_line(p, block("row-" + p, "navigate-1", 1), connection("con-" + p)));
    // Read after the canvas save, so that only the workspace's deletion lies between this time and
    // the one compared below.
    const std::string stamp = one("SELECT updated_at FROM projects WHERE id = '" + p + "'");
    EXPECT_EQ(ok(R"(delete_workspace {"id":")" + w + R"(","deleteProjects":)" +
                 (delete_projects ? "true" : "false") + "}"),
              true);
    EXPECT_EQ(one("SELECT count(*) FROM workspaces"), "0");
    if (delete_projects) {
      EXPECT_EQ(one("SELECT count(*) FROM projects WHERE id = '" + p + "'"), "0");
      EXPECT_EQ(one("SELECT count(*) FROM project_blocks WHERE project_id = '" + p + "'"), "0");
      EXPECT_EQ(one("SELECT count(*) FROM project_connections WHERE project_id = '" + p + "'"),
                "0");
    } else {
      // quote() turns a missing workspace into the text NULL; joining a plain SQL NULL with ||
      // would make the whole result NULL.
      EXPECT_EQ(one("SELECT quote(workspace_id) || '|' || updated_at FROM projects WHERE id = '" +
                    p + "'"),
                "NULL|" + stamp);
    }
  }
}

TEST_F(StoreCommandsTest, SaveCanvasIsAllOrNothing) {
  const std::string p = new_project();
  ok(save_line(p, block("r1", "navigate-1", 120) + "," + block("r2", "click-2", 7),
               connection("c1")));
  const auto before = snapshot();
  // Two blocks share the row id r3, so the second breaks the primary key (1555). The earlier r1,
  // r2 and c1 must still be stored afterwards, so whatever the save did before the failing row has
  // to be undone.
  EXPECT_EQ(err(save_line(p, block("r3", "a-1", 1) + "," + block("r3", "b-2", 2), "")),
            "error returned from database: (code: 1555) UNIQUE constraint failed: "
            "project_blocks.id");
  EXPECT_EQ(snapshot(), before);

  Json details = ok(R"(get_project_with_details {"id":")" + p + R"("})");
  ASSERT_EQ(details["blocks"].size(), 2u);
  EXPECT_EQ(details["connections"].size(), 1u);
  // 120 was sent as an integer and comes back as a floating-point number.
  auto reply = invoke_one(home_.path(), R"(get_project_with_details {"id":")" + p + R"("})");
  EXPECT_NE(reply.body.find(R"("position_x":120.0)"), std::string::npos) << reply.body;

  // With no rows to insert there is no foreign key to break, so saving an empty canvas for an
  // unknown project succeeds and writes nothing.
  EXPECT_TRUE(ok(save_line("missing", "", "")).is_null());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoreCommandsTest, MoveToAnUnknownWorkspaceFailsWithTheForeignKeyText) {
  const std::string p = new_project();
  const auto before = snapshot();
  // The unknown id is caught by the foreign key (787), and the database's own message reaches the
  // caller.
  EXPECT_EQ(err(R"(move_project {"id":")" + p + R"(","request":{"workspace_id":"nowhere"}})"),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoreCommandsTest, DeleteProjectPrintsItsTwoLines) {
  const std::string p = new_project();
  auto session = run_invoke(home_.path(), {R"(delete_project {"id":")" + p + R"("})"});
  ASSERT_EQ(session.replies.size(), 1u);
  EXPECT_EQ(session.replies[0].body, "true");
  const auto& lines = session.other_lines;
  auto at = std::find(lines.begin(), lines.end(), "Attempting to delete project with id: " + p);
  ASSERT_NE(at, lines.end());
  // The second line must directly follow the first; this check comes before the dereference
  // because the first line could be the last one printed.
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), "Delete project result: 1 rows affected");
}

// A write held up inside SQLite keeps the pool's lock; a command sent meanwhile waits for
// it and then sees the write.
TEST_F(StoreCommandsTest, CommandsSentTogetherRunOneAfterTheOther) {
  ok("get_all_projects");  // creates and migrates the database
  auto blocker = sql();
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so the harness's insert has to wait until
  // the COMMIT below.
  test::exec(blocker, "BEGIN IMMEDIATE");
  test::SessionOutput session;
  // The leading & lets the harness go on before the write is answered. The read follows about 1
  // second later, while the lock is held for about 3, so it is sent with the write still waiting.
  std::thread harness([&] {
    session = run_invoke(home_.path(),
                         {R"(& create_project {"request":{"name":"first","color":"c"}})",
                          "wait 1000", "get_all_projects"});
  });
  // Wide margins: on a loaded machine the harness's worker threads can be slow to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  test::exec(blocker, "COMMIT");
  // The thread writes to session, so it may be read only after the join.
  harness.join();
  ASSERT_EQ(session.replies.size(), 2u);
  // The write's answer is printed after it gives the connection back, so the read's answer
  // may come first; what shows the order is that the read sees the write.
  const auto read = std::find_if(session.replies.begin(), session.replies.end(),
                                 [](const auto& r) { return r.command == "get_all_projects"; });
  ASSERT_NE(read, session.replies.end());
  EXPECT_TRUE(std::any_of(session.replies.begin(), session.replies.end(),
                          [](const auto& r) { return r.command == "create_project"; }));
  Json list = read->json();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "first");
}

// ---- export, import, runs, scraped data ----

TEST_F(StoreCommandsTest, ExportThenImportReproducesTheCanvas) {
  const std::string p = new_project(R"(,"description":"about")");
  ok(save_line(p, block("r1", "navigate-1", 120) + "," + block("r2", "click-2", 7),
               connection("c1")));
  Json exported = ok(R"(export_project {"projectId":")" + p + R"("})");
  // The exported document goes back in unchanged. No new name is given, so the copy's name is the
  // source's with " (Imported)" added.
  Json imported = ok(R"(import_project {"request":{"project_export":)" + exported.dump() + "}}");
  EXPECT_EQ(imported["name"], "P (Imported)");
  EXPECT_EQ(imported["status"], "draft");
  EXPECT_EQ(imported["description"], "about");
  const std::string q = imported["id"];
  EXPECT_NE(q, p);

  Json source = ok(R"(get_project_with_details {"id":")" + p + R"("})");
  Json copy = ok(R"(get_project_with_details {"id":")" + q + R"("})");
  ASSERT_EQ(copy["blocks"].size(), 2u);
  ASSERT_EQ(copy["connections"].size(), 1u);
  // Removes the fields that differ between a source and its copy by design: ids, owner and times.
  // The row is taken by value, so the caller's JSON stays whole.
  auto canvas_fields = [](Json row) {
    for (const char* key : {"id", "project_id", "created_at", "updated_at"}) row.erase(key);
    return row.dump();
  };
  // Sets compare the blocks without depending on the order in which the two projects list them.
  std::set<std::string> a, b;
  for (const auto& row : source["blocks"]) a.insert(canvas_fields(row));
  for (const auto& row : copy["blocks"]) b.insert(canvas_fields(row));
  EXPECT_EQ(a, b);
  EXPECT_EQ(canvas_fields(source["connections"][0]), canvas_fields(copy["connections"][0]));
  // Two blocks in each of two projects give four ids, so the import made new row ids instead of
  // reusing the source's. The count has to come before the second import below, which adds more
  // blocks.
  EXPECT_EQ(one("SELECT count(DISTINCT id) FROM project_blocks"), "4");

  exported["project"]["name"] = "";
  EXPECT_EQ(ok(R"(import_project {"request":{"project_export":)" + exported.dump() + "}}")["name"],
            " (Imported)");
}

TEST_F(StoreCommandsTest, ImportWhoseCanvasFailsLeavesNoProject) {
  const std::string p = new_project();
  ok(save_line(p, block("r1", "navigate-1", 1), ""));
  Json exported = ok(R"(export_project {"projectId":")" + p + R"("})");
  {
    auto c = sql();
    // The trigger makes the first block insert fail with its own message, reported as 1811. The
    // project belonging to that import must then be gone too, not left behind with an empty
    // canvas.
    test::exec(c, "CREATE TRIGGER refuse_blocks BEFORE INSERT ON project_blocks "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  // Taken after the export and the trigger, so only the refused import lies between the two
  // snapshots.
  const auto before = snapshot();
  EXPECT_EQ(err(R"(import_project {"request":{"project_export":)" + exported.dump() + "}}"),
            "error returned from database: (code: 1811) disk full");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoreCommandsTest, TestRunRecordsAndTheirHistory) {
  const std::string p = new_project();
  EXPECT_TRUE(ok(R"(create_test_run_records {"projectId":")" + p + R"("})").is_null());
  Json history = ok(R"(get_project_run_history {"projectId":")" + p + R"("})");
  // The history lists the newest run first: the failed one of duration 50, then 40, then 30.
  ASSERT_EQ(history.size(), 3u);
  auto without_ids = [](Json run) {
    for (const char* key : {"id", "project_id", "timestamp", "created_at"}) run.erase(key);
    return run.dump();
  };
  // output_files is JSON text held in a string, so its quotes appear escaped in the dumped row
  // compared below.
  const std::string file = R"([{\"file_type\":\"json\",\"size\":1024000,\"url\":\"/downloads/test.json\"}])";
  // ordered_json keeps the order of the keys, so comparing the dumped text checks field order as
  // well as values.
  EXPECT_EQ(without_ids(history[0]),
            R"({"status":"failed","duration":50,"records_extracted":0,"trigger_type":"manual",)"
            R"("schedule_name":null,"error_message":"Test error message","output_files":"[]",)"
            R"("metadata":"{\"blocks_used\":5,\"connections_used\":4,\"retry_attempts\":3}"})");
  EXPECT_EQ(without_ids(history[1]),
            R"({"status":"success","duration":40,"records_extracted":1100,)"
            R"("trigger_type":"scheduled","schedule_name":"Daily Sync","error_message":null,)"
            R"("output_files":")" + file + R"(",)"
            R"("metadata":"{\"blocks_used\":5,\"connections_used\":4,\"retry_attempts\":null}"})");
  EXPECT_EQ(without_ids(history[2]),
            R"({"status":"success","duration":30,"records_extracted":1000,)"
            R"("trigger_type":"manual","schedule_name":null,"error_message":null,)"
            R"("output_files":")" + file + R"(",)"
            R"("metadata":"{\"blocks_used\":5,\"connections_used\":4,\"retry_attempts\":null}"})");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(history[i]["timestamp"], history[i]["created_at"]);
  // These are string comparisons; they follow time because the stamps are written from year down
  // to second with one offset.
  EXPECT_GT(history[0]["timestamp"], history[1]["timestamp"]);
  EXPECT_GT(history[1]["timestamp"], history[2]["timestamp"]);

  const std::string run = history[2]["id"];
  const auto before = snapshot();
  // A fractional duration is refused, not rounded, and the run keeps its stored values.
  EXPECT_EQ(err(R"(update_run_record {"runId":")" + run +
                R"(","status":"failed","duration":2.5,"recordsExtracted":1,"outputFiles":[],)"
                R"("metadata":{"blocks_used":1,"connections_used":0}})"),
            "invalid args `duration` for command `update_run_record`: invalid type: floating "
            "point `2.5`, expected i64");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StoreCommandsTest, ScrapedDataOfARun) {
  const std::string p = new_project();
  const std::string run = new_run(p);
  const std::string store = R"(store_run_scraped_data {"runId":")" + run + R"(","data":)";
  const std::string get = R"(get_run_scraped_data {"runId":")" + run + R"("})";
  ok(store + R"({"first":1}})");
  // The second store replaces the first, leaving one row for the run. The body is compared as raw
  // text because it must keep z before a, as sent.
  ok(store + R"([{"z":1,"a":2}]})");
  EXPECT_EQ(invoke_one(home_.path(), get).body, R"([{"z":1,"a":2}])");
  EXPECT_EQ(one("SELECT count(*) FROM run_scraped_data"), "1");
  ok(store + "null}");
  EXPECT_EQ(one("SELECT data FROM run_scraped_data"), "null");
  EXPECT_TRUE(ok(get).is_null());

  const auto before = snapshot();
  // Data for an unknown run is stopped by the foreign key, so no row without a run can appear.
  EXPECT_EQ(err(R"(store_run_scraped_data {"runId":"missing","data":1})"),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);

  EXPECT_EQ(ok(R"(delete_project {"id":")" + p + R"("})"), true);
  EXPECT_EQ(one("SELECT count(*) FROM run_records"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM run_scraped_data"), "0");
  // A deleted run answers null just as a stored null did above; the row counts are what show that
  // the data is gone.
  EXPECT_TRUE(ok(get).is_null());
}

// Whatever an argument may hold can be stored and read back; deeper is refused at the
// command, and the harness goes on answering.
TEST_F(StoreCommandsTest, DeepArgumentsAreRefusedAndWhatIsAcceptedReadsBack) {
  const std::string p = new_project();
  const std::string run = new_run(p);
  const std::string store = R"(store_run_scraped_data {"runId":")" + run + R"(","data":)";
  // The config is pasted in as bare JSON, not as a string, so its brackets count towards the
  // request's depth. The four levels around it are the request, the project_export, the blocks
  // array and the block.
  const auto import_line = [](const std::string& config) {
    return R"(import_project {"request":{"project_export":{"version":"1.0.0","exported_at":"t",)"
           R"("project":{"name":"Deep","color":"c"},"blocks":[{"block_id":"b","block_type":)"
           R"("input","title":"t","description":"d","position_x":1,"position_y":2,"config":)" +
           config + R"(}],"connections":[]}}})";
  };
  // The request holds the config four levels down.
  const std::string deepest_config = nested(json::kMaxNesting - 4);
  // All seven lines go to one session, so the answers after the refused ones show that the harness
  // survived them. The far deeper inputs must end in the same error as one level too many, not in
  // an exhausted stack.
  auto session = run_invoke(
      home_.path(),
      {store + nested(json::kMaxNesting) + "}", R"(get_run_scraped_data {"runId":")" + run + R"("})",
       store + nested(json::kMaxNesting + 1) + "}", store + nested(100000) + "}",
       import_line(nested(30000)), import_line(deepest_config), "get_all_projects"});
  ASSERT_EQ(session.replies.size(), 7u);
  const auto& r = session.replies;
  EXPECT_TRUE(r[0].ok) << r[0].body;
  EXPECT_EQ(r[1].body, nested(json::kMaxNesting));
  for (int i : {2, 3}) {
    EXPECT_EQ(r[i].error(),
              "invalid args `data` for command `store_run_scraped_data`: recursion limit exceeded");
  }
  EXPECT_EQ(r[4].error(),
            "invalid args `request` for command `import_project`: recursion limit exceeded");
  ASSERT_TRUE(r[5].ok) << r[5].error();
  // The project made at the start and the accepted import; the refused import added none.
  EXPECT_EQ(r[6].json().size(), 2u);

  const std::string imported = r[5].json()["id"];
  Json exported = ok(R"(export_project {"projectId":")" + imported + R"("})");
  EXPECT_EQ(exported["blocks"][0]["config"], Json::parse(deepest_config));
  EXPECT_EQ(one("SELECT count(*) FROM projects WHERE name = 'Deep (Imported)'"), "1");
}

// A stored configuration always comes back through an export and an import: JSON nested past
// what an import request can carry is refused at save, with the import's own text, and the
// stored canvas stays; deeper text that is not JSON is stored as the opaque text it is.
TEST_F(StoreCommandsTest, ConfigsNestedPastWhatAnImportCarriesAreRefusedAtSave) {
  const std::string p = new_project();
  // Assigning the text to the parsed block lets dump() do the escaping, so any config can be sent
  // as a string.
  const auto save_config = [&](const std::string& config) {
    Json one_block = Json::parse(block("r1", "navigate-1", 1));
    one_block["config"] = config;
    return save_line(p, one_block.dump(), "");
  };
  const std::string deepest = nested(records::kMaxConfigNesting);
  ASSERT_TRUE(ok(save_config(deepest)).is_null());
  const auto stored = snapshot();

  // Starts one level past the accepted depth to fix the exact limit, then goes much deeper.
  for (int levels : {records::kMaxConfigNesting + 1, 200, 100000}) {
    SCOPED_TRACE(levels);
    EXPECT_EQ(err(save_config(nested(levels))),
              "invalid args `blocks` for command `save_project_canvas`: recursion limit exceeded");
    EXPECT_EQ(snapshot(), stored);
  }

  Json exported = ok(R"(export_project {"projectId":")" + p + R"("})");
  EXPECT_EQ(exported["blocks"][0]["config"], Json::parse(deepest));
  // In nlohmann's brace syntax a list of pairs that begin with a string becomes an object, so the
  // doubled braces build {"request":{"project_export":...}}.
  Json request = {{"request", {{"project_export", exported}}}};
  Json imported = ok("import_project " + request.dump());
  Json copy = ok(R"(get_project_with_details {"id":")" + imported["id"].get<std::string>() +
                 R"("})");
  // The export turned the stored text into a JSON value; the import must turn it back into the
  // same text, character for character.
  EXPECT_EQ(copy["blocks"][0]["config"], deepest);

  // 200 opening brackets go past the depth limit, but without closing ones they are not JSON, so
  // the limit does not apply.
  const std::string unclosed(200, '[');
  ASSERT_TRUE(ok(save_config(unclosed)).is_null());
  EXPECT_EQ(one("SELECT config FROM project_blocks WHERE project_id = '" + p + "'"), unclosed);
}

// A canvas whose block holds a configuration an earlier build stored past that limit still
// saves: that block may keep the text exactly as stored while the rest of the canvas changes.
// The text anywhere it is not stored already, or changed, is refused as before.
TEST_F(StoreCommandsTest, AConfigStoredPastTheLimitByAnEarlierBuildIsKeptOnSave) {
  const std::string p = new_project();
  const std::string other = new_project();
  const auto with_config = [](const std::string& row_id, const std::string& block_id, int x,
                              const std::string& config) {
    Json b = Json::parse(block(row_id, block_id, x));
    b["config"] = config;
    return b.dump();
  };
  const std::string deep = nested(200);
  ASSERT_TRUE(ok(save_line(p, block("r1", "navigate-1", 1) + "," + block("r2", "click-2", 2), ""))
                  .is_null());
  {
    auto c = sql();
    // A save would refuse 200 levels, so the text is put in place with plain SQL, after an
    // ordinary save has created the row.
    test::exec(c, "UPDATE project_blocks SET config = '" + deep + "' WHERE id = 'r1'");
  }

  // r1 moves to 50 with its deep text unchanged, r2 moves and a connection is added: keeping the
  // old text must not block other edits, even to the same block.
  ASSERT_TRUE(ok(save_line(p, with_config("r1", "navigate-1", 50, deep) + "," +
                                  block("r2", "click-2", 7),
                           connection("c1")))
                  .is_null());
  // The column holds floating-point numbers, so 50 reads as 50.0; the comparison gives 1 when the
  // config is still the exact deep text.
  EXPECT_EQ(one("SELECT position_x || '|' || (config = '" + deep +
                "') FROM project_blocks WHERE id = 'r1'"),
            "50.0|1");
  EXPECT_EQ(one("SELECT position_x FROM project_blocks WHERE id = 'r2'"), "7.0");
  EXPECT_EQ(one("SELECT count(*) FROM project_connections WHERE project_id = '" + p + "'"), "1");

  struct Case {
    const char* label;
    std::string line;
  };
  // The allowance covers one block and its exact text. One level more on r1, the same text moved
  // to r2, or the same text under navigate-1 in another project are all refused.
  const Case refused[] = {
      {"changed", save_line(p, with_config("r1", "navigate-1", 60, nested(201)), "")},
      {"on another block", save_line(p, block("r1", "navigate-1", 60) + "," +
                                            with_config("r2", "click-2", 60, deep), "")},
      {"in another project", save_line(other, with_config("o1", "navigate-1", 60, deep), "")},
  };
  const auto stored = snapshot();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(err(c.line),
              "invalid args `blocks` for command `save_project_canvas`: recursion limit exceeded");
    EXPECT_EQ(snapshot(), stored);
  }
}

}  // namespace
}  // namespace gleanary::db

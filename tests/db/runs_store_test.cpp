// Run records, their scraped data, and project export and import.
#include <gtest/gtest.h>

#include "db/db_commands.h"
#include "db/store_fixture.h"
#include "records/canvas.h"
#include "records/export.h"
#include "records/runs.h"

namespace gleanary::db {
namespace {

using json::Value;
namespace cmd = commands;

// Every test starts with one project made through the store commands, because a run record must
// point at an existing project. The helpers turn JSON literals into the typed requests the
// commands take, and most checks then compare the answered JSON or read the table directly through
// one().
class RunStoreTest : public test::StoreTest {
 protected:
  // The base SetUp has to come first, since create_project already works on pool_.
  void SetUp() override {
    StoreTest::SetUp();
    auto request = records::CreateProjectRequest::deserialize(
        Value{{"name", "P"}, {"description", "about"}, {"color", "bg-[#4589ff]"},
              {"template_id", "tpl-1"}});
    project_ = ok(cmd::create_project(*pool_, *request))["id"];
  }

  // The decoded request is used without a check, so callers must pass JSON that the request type
  // accepts. ok() unwraps the command's answer, and the tests then index it as JSON.
  Value create_run(const Value& request) {
    return ok(cmd::create_run_record(*pool_, *records::CreateRunRecordRequest::deserialize(request)));
  }
  // Status "success", duration 12 and 7 records are fixed here, so a test varies only the message,
  // the files and the metadata. The raw Result is returned because callers check the answer text
  // as well as success.
  Result<std::string> update_run(const std::string& id, const std::optional<std::string>& error,
                                 const Value& files, const Value& metadata) {
    std::vector<records::OutputFile> list;
    for (const auto& f : files) list.push_back(*records::OutputFile::deserialize(f));
    return cmd::update_run_record(*pool_, id, "success", 12, 7, error, list,
                                  *records::RunMetadata::deserialize(metadata));
  }
  // Columns come back joined by '|'. quote() keeps a missing message apart from text: a stored
  // boom reads as 'boom' in quotes, a cleared one as NULL.
  std::string run_row(const std::string& id) {
    return one("SELECT status, duration, records_extracted, quote(error_message), output_files, "
               "metadata FROM run_records WHERE id = '" + id + "'");
  }

  std::string project_;
};

TEST_F(RunStoreTest, NewRecordIsRunningWithZeroCountsAndEmptyTexts) {
  Value run = create_run({{"project_id", project_}, {"trigger_type", "manual"},
                          {"schedule_name", nullptr}});
  EXPECT_EQ(run["status"], "running");
  EXPECT_EQ(run["duration"], 0);
  EXPECT_EQ(run["records_extracted"], 0);
  EXPECT_TRUE(run["schedule_name"].is_null());
  EXPECT_TRUE(run["error_message"].is_null());
  // Both columns hold JSON as text, so they are compared with strings, not with an empty array or
  // object.
  EXPECT_EQ(run["output_files"], "[]");
  EXPECT_EQ(run["metadata"], "{}");
  // A new record uses one time for both columns; two separate clock readings could differ.
  EXPECT_EQ(run["timestamp"], run["created_at"]);
  EXPECT_TRUE(test::is_store_time(run["timestamp"].get<std::string>()));
  // The history must give the record back exactly as the create command answered it, field for
  // field.
  EXPECT_EQ(ok(cmd::get_project_run_history(*pool_, project_)), Value::array({run}));

  // Snapshots taken before and after a refused command show that it left no partial row.
  auto before = snapshot();
  auto refused = cmd::create_run_record(
      *pool_, *records::CreateRunRecordRequest::deserialize(
                  Value{{"project_id", "missing"}, {"trigger_type", "manual"}}));
  ASSERT_FALSE(refused.ok());
  // 787 is SQLite's extended code for a foreign key failure: the constraint code 19 plus 3 * 256.
  EXPECT_EQ(refused.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(RunStoreTest, UpdateOverwritesTheSixOutcomeColumnsTogether) {
  const std::string id = create_run({{"project_id", project_}, {"trigger_type", "manual"},
                                     {"schedule_name", "nightly"}})["id"];
  // The first update fills every outcome column with a non-default value, so the second one can
  // show that nothing of it survives.
  ASSERT_TRUE(update_run(id, "boom",
                         {{{"file_type", "json"}, {"size", 3}, {"url", "/x.json"}}},
                         {{"blocks_used", 2}, {"connections_used", 1}, {"retry_attempts", 4}})
                  .ok());
  EXPECT_EQ(run_row(id),
            R"(success|12|7|'boom'|[{"file_type":"json","size":3,"url":"/x.json"}]|)"
            R"({"blocks_used":2,"connections_used":1,"retry_attempts":4})");
  // Without a message the earlier one is cleared; an empty list stores "[]".
  auto answer = update_run(id, std::nullopt, Value::array(), {{"blocks_used", -1}, {"connections_used", 0}});
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "null");
  // The omitted retry_attempts is written as an explicit null, and the 4 from the first update is
  // not kept. The -1 is stored as given, without a range check.
  EXPECT_EQ(run_row(id),
            R"(success|12|7|NULL|[]|{"blocks_used":-1,"connections_used":0,"retry_attempts":null})");
  // The comparison in brackets yields 1 when the times are equal, so "manual", "nightly" and "1"
  // join to manualnightly1. An update must leave the trigger, the schedule name and the start time
  // alone.
  EXPECT_EQ(one("SELECT trigger_type || schedule_name || (timestamp = created_at) FROM run_records"),
            "manualnightly1");

  auto before = snapshot();
  // An unknown id matches no row, which counts as success; a caller can't learn from the result
  // whether anything was updated.
  EXPECT_TRUE(update_run("missing", "x", Value::array(), {{"blocks_used", 1}, {"connections_used", 1}})
                  .ok());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(RunStoreTest, TestRecordsAreTheThreeSamplesNewestFirst) {
  ASSERT_EQ(*cmd::create_test_run_records(*pool_, project_), "null");
  Value history = ok(cmd::get_project_run_history(*pool_, project_));
  ASSERT_EQ(history.size(), 3u);
  const std::string json_file = R"([{"file_type":"json","size":1024000,"url":"/downloads/test.json"}])";
  // The schedule and the error are JSON values so that nullptr can stand for a null field beside
  // real text.
  struct Expected {
    const char* trigger;
    Value schedule;
    const char* status;
    int duration;
    int records;
    Value error;
    std::string files;
    const char* metadata;
  };
  // The rows are listed in the order the history returns them: the failed run is the newest and
  // the 30-unit success the oldest.
  const Expected expected[] = {
      {"manual", nullptr, "failed", 50, 0, "Test error message", "[]",
       R"({"blocks_used":5,"connections_used":4,"retry_attempts":3})"},
      {"scheduled", "Daily Sync", "success", 40, 1100, nullptr, json_file,
       R"({"blocks_used":5,"connections_used":4,"retry_attempts":null})"},
      {"manual", nullptr, "success", 30, 1000, nullptr, json_file,
       R"({"blocks_used":5,"connections_used":4,"retry_attempts":null})"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Value& run = history[i];
    EXPECT_EQ(run["project_id"], project_);
    EXPECT_EQ(run["trigger_type"], expected[i].trigger);
    EXPECT_EQ(run["schedule_name"], expected[i].schedule);
    EXPECT_EQ(run["status"], expected[i].status);
    EXPECT_EQ(run["duration"], expected[i].duration);
    EXPECT_EQ(run["records_extracted"], expected[i].records);
    EXPECT_EQ(run["error_message"], expected[i].error);
    EXPECT_EQ(run["output_files"], expected[i].files);
    EXPECT_EQ(run["metadata"], expected[i].metadata);
    if (i > 0) {
      // The comparison is strict, so no two samples may share a time; with equal times the
      // newest-first order would be undefined.
      EXPECT_GT(history[i - 1]["timestamp"], run["timestamp"]);
    }
  }

  auto before = snapshot();
  auto refused = cmd::create_test_run_records(*pool_, "missing");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(snapshot(), before);
  // Reading the history of an unknown project gives an empty list, while writing samples for it is
  // refused.
  EXPECT_EQ(ok(cmd::get_project_run_history(*pool_, "missing")), Value::array());
}

TEST_F(RunStoreTest, ScrapedDataIsReplacedWholeAndReadBackAsAValue) {
  const std::string run = create_run({{"project_id", project_}, {"trigger_type", "manual"}})["id"];
  // "z" stands before "a" on purpose: a JSON type that sorts its keys would return them swapped
  // and fail the next comparison.
  const Value first = Value::parse(R"({"z":1,"a":[1.5,"x",null,true]})");
  ASSERT_EQ(*cmd::store_run_scraped_data(*pool_, run, first), "null");
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, run), R"({"z":1,"a":[1.5,"x",null,true]})");
  const Value second = Value::parse(R"([{"b":2,"a":1}])");
  ASSERT_TRUE(cmd::store_run_scraped_data(*pool_, run, second).ok());
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, run), R"([{"b":2,"a":1}])");
  // Still one row after two stores, so the second value replaced the first instead of being added
  // or merged.
  EXPECT_EQ(one("SELECT count(*) FROM run_scraped_data"), "1");

  // A JSON null is real data and is stored as the four letters null. The command's answer looks
  // the same as for a run without data, so the column itself is read too.
  ASSERT_TRUE(cmd::store_run_scraped_data(*pool_, run, Value(nullptr)).ok());
  EXPECT_EQ(one("SELECT data FROM run_scraped_data"), "null");
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, run), "null");
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, ""), "null");

  // Damaged text can't be written through the command, which takes a parsed value, so it is put in
  // by SQL. Reading it answers null instead of an error.
  test::exec(sql_, "UPDATE run_scraped_data SET data = '{broken'");
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, run), "null");

  auto before = snapshot();
  auto refused = cmd::store_run_scraped_data(*pool_, "missing", first);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);

  // Deleting the project removes its runs, and the scraped data can no longer be read through the
  // old run id.
  ASSERT_EQ(*cmd::delete_project(*pool_, project_), "true");
  EXPECT_EQ(*cmd::get_run_scraped_data(*pool_, run), "null");
  EXPECT_EQ(one("SELECT count(*) FROM run_records"), "0");
}

// ---- export and import ----

class ExportStoreTest : public RunStoreTest {
 protected:
  // Saves four blocks whose configs cover the cases an export must handle: an object with spaces
  // in its text, text that isn't JSON, a JSON null and an array.
  void save_canvas() {
    std::vector<records::ProjectBlock> blocks;
    const char* configs[] = {R"({"url": "https://a.test", "b": [1, 2]})", "not json", "null",
                             "[1,2]"};
    int n = 0;
    for (const char* config : configs) {
      ++n;
      records::ProjectBlock b;
      b.id = "row-" + std::to_string(n);
      // The row id and block_id differ on purpose. Connections name blocks by block_id, and
      // exports carry only that one.
      b.block_id = "kind-" + std::to_string(n);
      b.block_type = "process";
      b.title = "T" + std::to_string(n);
      b.description = "D";
      b.position_x = 10 * n;
      b.position_y = 0.5 * n;
      b.config = config;
      // Each block gets its own second, :01 to :04, so the blocks have a definite order by time.
      // The export test reads them by index.
      b.created_at = b.updated_at = "2024-01-01T00:00:0" + std::to_string(n) + ".000Z";
      blocks.push_back(b);
    }
    records::ProjectConnection c;
    c.id = "con-1";
    c.from_block_id = "kind-1";
    c.from_connector_id = "right";
    c.to_block_id = "kind-2";
    c.to_connector_id = "left";
    c.created_at = "2024-01-01T00:00:00.000Z";
    // A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(cmd::save_project_canvas(*pool_, project_, blocks, {c}).ok());
  }
  // Returns the raw Result so that tests of failed imports can read the error text.
  Result<std::string> import(const Value& request) {
    auto decoded = records::ImportProjectRequest::deserialize(request);
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return cmd::import_project(*pool_, *decoded);
  }
};

TEST_F(ExportStoreTest, ExportCarriesSettingsAndCanvasWithConfigsAsValues) {
  save_canvas();
  Value exported = ok(cmd::export_project(*pool_, project_));
  EXPECT_EQ(exported["version"], "1.0.0");
  EXPECT_TRUE(test::is_store_time(exported["exported_at"].get<std::string>()));
  // Comparing the dumped text fixes the key order and also proves that nothing else is exported,
  // such as the id, status, workspace or times.
  EXPECT_EQ(exported["project"].dump(),
            R"({"name":"P","description":"about","color":"bg-[#4589ff]","template_id":"tpl-1"})");
  ASSERT_EQ(exported["blocks"].size(), 4u);
  // Block 1 sits at 10 * 1 and 0.5 * 1. The x position prints as 10.0 because positions are
  // floating point, and the config appears as nested JSON instead of a quoted string.
  EXPECT_EQ(exported["blocks"][0].dump(),
            R"({"block_id":"kind-1","block_type":"process","title":"T1","description":"D",)"
            R"("position_x":10.0,"position_y":0.5,"config":{"url":"https://a.test","b":[1,2]}})");
  // Text that can't be parsed becomes an empty object, while a valid null or array passes through
  // unchanged.
  EXPECT_EQ(exported["blocks"][1]["config"], Value::object());
  EXPECT_TRUE(exported["blocks"][2]["config"].is_null());
  EXPECT_EQ(exported["blocks"][3]["config"], Value::parse("[1,2]"));
  EXPECT_EQ(exported["connections"].dump(),
            R"([{"from_block_id":"kind-1","from_connector_id":"right","to_block_id":"kind-2",)"
            R"("to_connector_id":"left"}])");
  EXPECT_TRUE(ok(cmd::export_project(*pool_, "missing")).is_null());
}

TEST_F(ExportStoreTest, ImportMakesANewDraftProjectWithTheSameCanvas) {
  save_canvas();
  // The source is archived first, so the "draft" below shows that an import doesn't take over the
  // old status.
  test::exec(sql_, "UPDATE projects SET status = 'archived'");
  Value exported = ok(cmd::export_project(*pool_, project_));
  Value project = ok(import({{"project_export", exported}}));
  const std::string id = project["id"];
  EXPECT_NE(id, project_);
  EXPECT_EQ(project["name"], "P (Imported)");
  EXPECT_EQ(project["status"], "draft");
  EXPECT_EQ(project["description"], "about");
  EXPECT_EQ(project["template_id"], "tpl-1");
  EXPECT_TRUE(project["workspace_id"].is_null());
  EXPECT_EQ(project["created_at"], project["updated_at"]);
  // The stored project carries the later time of its canvas.
  EXPECT_GT(one("SELECT updated_at FROM projects WHERE id = '" + id + "'"),
            project["updated_at"].get<std::string>());

  Value again = ok(cmd::export_project(*pool_, id));
  // The export time differs between the two exports and would make them unequal.
  exported.erase("exported_at");
  again.erase("exported_at");
  exported["project"]["name"] = "P (Imported)";
  exported["blocks"][1]["config"] = Value::object();
  // Blocks of one import share one time, so compare them as a set.
  auto sorted = [](Value list) {
    // The dumped text serves as sort key, which gives both lists the same order whatever order the
    // store returned.
    std::sort(list.begin(), list.end(), [](const Value& a, const Value& b) { return a.dump() < b.dump(); });
    return list;
  };
  EXPECT_EQ(sorted(again["blocks"]), sorted(exported["blocks"]));
  EXPECT_EQ(again["connections"], exported["connections"]);
  // Four original blocks and four imported ones make 8 different ids, so an import gives its
  // blocks new row ids and keeps only block_id.
  EXPECT_EQ(one("SELECT count(DISTINCT id) FROM project_blocks"), "8");
  // The stored text is the compact dump of the exported value: the spaces of the first config are
  // gone, and "not json" has become {}.
  EXPECT_EQ(all("SELECT config FROM project_blocks WHERE project_id = '" + id +
                "' AND block_id IN ('kind-1', 'kind-2') ORDER BY block_id"),
            (std::vector<std::string>{R"({"url":"https://a.test","b":[1,2]})", "{}"}));
}

TEST_F(ExportStoreTest, ImportNamesAndPlacesTheProjectAsRequested) {
  Value exported = ok(cmd::export_project(*pool_, project_));
  exported["project"]["name"] = "";
  // A null new_project_name counts as not given, so the exported name gets the suffix. A name that
  // is given is used exactly, without the suffix.
  EXPECT_EQ(ok(import({{"project_export", exported}, {"new_project_name", nullptr}}))["name"],
            " (Imported)");
  EXPECT_EQ(ok(import({{"project_export", exported}, {"new_project_name", ""}}))["name"], "");
  auto ws = records::CreateWorkspaceRequest::deserialize(Value{{"name", "W"}, {"color", "c"}});
  const std::string w = ok(cmd::create_workspace(*pool_, *ws))["id"];
  // The workspace comes from the import request; the export holds no workspace.
  EXPECT_EQ(ok(import({{"project_export", exported}, {"workspace_id", w}}))["workspace_id"], w);
}

TEST_F(ExportStoreTest, FailedImportLeavesNothingBehind) {
  Value exported = ok(cmd::export_project(*pool_, project_));
  // The project has no canvas here, so without this block the import would insert no block row and
  // the trigger would never fire.
  Value block = {{"block_id", "k-1"}, {"block_type", "input"}, {"title", "t"}, {"description", ""},
                 {"position_x", 1}, {"position_y", 2}, {"config", Value::object()}};
  exported["blocks"].push_back(block);
  // A trigger stands in for any failure of the canvas write after the project row.
  test::exec(sql_, "CREATE TRIGGER refuse_blocks BEFORE INSERT ON project_blocks "
                   "BEGIN SELECT RAISE(ABORT, 'no blocks'); END");
  // Taken after the trigger is created, so the comparison covers only what the import does.
  auto before = snapshot();
  auto failed = import({{"project_export", exported}});
  ASSERT_FALSE(failed.ok());
  // 1811 is the constraint code 19 plus 7 * 256, SQLite's code for a RAISE in a trigger. The
  // project row written before it must be rolled back too.
  EXPECT_EQ(failed.error(), "error returned from database: (code: 1811) no blocks");
  EXPECT_EQ(snapshot(), before);

  // The trigger is still there, yet the error is now 787: the project row is refused for its
  // unknown workspace before any block is written.
  failed = import({{"project_export", exported}, {"workspace_id", "nowhere"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace gleanary::db

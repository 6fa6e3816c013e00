// The application killed while it saves a canvas: the database file stays sound and the
// project holds one whole canvas, the one before the save or the one being saved, never a mix.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/invoke_session.h"
#include "db/sqlite.h"
#include "faults/harness_process.h"
#include "support/temp_home.h"

namespace gleanary::faults {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Generation g has 2000 + 7g blocks and as many connections plus a fifth, each row titled
// or named for its generation, so a stored canvas tells which save it came from.
int blocks_of(int gen) { return 2000 + 7 * gen; }
// The division drops the remainder: generation 0 has 2000 blocks and 2400 connections, generation
// 1 has 2007 and 401 more, 2408.
int connections_of(int gen) { return blocks_of(gen) + blocks_of(gen) / 5; }

// Builds the whole command as one line, as dump() without an indent writes no line breaks. The
// generation goes into the row ids, the block titles and from_connector_id; the last two are what
// stored_generation reads back. The block_id values b0, b1 and so on repeat in every generation.
std::string save_line(const std::string& project, int gen) {
  const std::string g = "g" + std::to_string(gen);
  const std::string now = "2024-05-01T12:00:00+00:00";
  Json blocks = Json::array();
  for (int i = 0; i < blocks_of(gen); ++i) {
    blocks.push_back({{"id", g + "-block-" + std::to_string(i)},
                      {"project_id", project},
                      {"block_id", "b" + std::to_string(i)},
                      {"block_type", "extract_text"},
                      {"title", g},
                      {"description", "Reads the product title"},
                      {"position_x", 10.5 * i},
                      {"position_y", 20.25},
                      {"config", R"({"selector":"h1.title"})"},
                      {"created_at", now},
                      {"updated_at", now}});
  }
  Json connections = Json::array();
  // The connections form a ring that is then partly repeated: in generation 0 number 1999 leads
  // from b1999 to b0, and number 2000 leads from b0 to b1 again, under an id of its own.
  for (int i = 0; i < connections_of(gen); ++i) {
    connections.push_back({{"id", g + "-conn-" + std::to_string(i)},
                           {"project_id", project},
                           {"from_block_id", "b" + std::to_string(i % blocks_of(gen))},
                           {"from_connector_id", g},
                           {"to_block_id", "b" + std::to_string((i + 1) % blocks_of(gen))},
                           {"to_connector_id", "input"},
                           {"created_at", now}});
  }
  Json args = {{"projectId", project}, {"blocks", blocks}, {"connections", connections}};
  return "save_project_canvas " + args.dump();
}

// Returns the first column of the first row as text, so counts are compared as strings. A failed
// statement or a missing row is recorded as a test failure and gives an empty string.
std::string one_value(db::Connection& c, const std::string& sql) {
  auto statement = c.prepare(sql);
  EXPECT_TRUE(statement.ok()) << sql;
  if (!statement) return "";
  auto row = statement->step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  return (row.ok() && *row) ? statement->column_text(0) : "";
}

int row_count(db::Connection& c, const std::string& sql) {
  auto statement = c.prepare(sql);
  EXPECT_TRUE(statement.ok()) << sql;
  int rows = 0;
  while (statement.ok()) {
    auto row = statement->step();
    if (!row.ok() || !*row) break;
    ++rows;
  }
  return rows;
}

// Which generation the stored canvas is; fails the test on a mixed or partial canvas.
int stored_generation(const std::filesystem::path& file, const std::string& project) {
  // Opened for writing because SQLite may have to recover from what the killed process left
  // behind. Without the create flag a missing file is an error, not a new empty database.
  auto opened = db::Connection::open(file, SQLITE_OPEN_READWRITE);
  EXPECT_TRUE(opened.ok());
  if (!opened) return -1;
  db::Connection& c = *opened;
  EXPECT_EQ(one_value(c, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(row_count(c, "PRAGMA foreign_key_check"), 0);
  const std::string where = " WHERE project_id = '" + project + "'";
  // Exactly one distinct title is wanted: two would mean a mix of saves, zero an empty canvas.
  const std::string titles = one_value(c, "SELECT count(DISTINCT title) FROM project_blocks" + where);
  const std::string tags =
      one_value(c, "SELECT count(DISTINCT from_connector_id) FROM project_connections" + where);
  EXPECT_EQ(titles, "1") << "blocks of several saves";
  EXPECT_EQ(tags, "1") << "connections of several saves";
  // With a single distinct value, min() simply fetches it.
  const std::string title = one_value(c, "SELECT min(title) FROM project_blocks" + where);
  const std::string tag = one_value(c, "SELECT min(from_connector_id) FROM project_connections" + where);
  EXPECT_EQ(title, tag) << "blocks and connections of different saves";
  // A title without a digit after its letter cannot be converted, so this leaves before stoi could
  // throw.
  if (title.size() < 2) return -1;
  const int gen = std::stoi(title.substr(1));
  // The row counts differ between generations, so a partly written canvas shows up here:
  // generation 3 needs exactly 2021 blocks and 2425 connections.
  EXPECT_EQ(one_value(c, "SELECT count(*) FROM project_blocks" + where),
            std::to_string(blocks_of(gen)));
  EXPECT_EQ(one_value(c, "SELECT count(*) FROM project_connections" + where),
            std::to_string(connections_of(gen)));
  return gen;
}

TEST(CanvasSaveKilled, LeavesASoundFileWithTheWholeOldOrTheWholeNewCanvas) {
  testing::TempHome home;
  auto created = db::test::invoke_one(
      home.path(), R"(create_project {"request":{"name":"Big canvas","color":"bg-blue-500"}})");
  ASSERT_TRUE(created.ok) << created.body;
  const std::string project = created.json()["id"];
  const auto file = db::test::database_file(home.data_home());

  // One whole save, timed, so the kills below fall before, inside and after the transaction.
  auto save_time = 0ms;
  {
    // The answer to a first small command shows that the process is up, which keeps its start out
    // of the measured time.
    HarnessProcess harness;
    harness.send("get_all_projects {}");
    ASSERT_TRUE(harness.wait_for_line("OK get_all_projects", 30s));
    const auto start = std::chrono::steady_clock::now();
    harness.send(save_line(project, 0));
    auto ok = harness.wait_for_line("OK save_project_canvas", 60s);
    ASSERT_TRUE(ok) << "first save did not finish";
    save_time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    harness.close_input();
    ASSERT_TRUE(harness.wait_exit(30s));
  }
  // Generation 0 is stored completely, so even the first kill has a whole canvas to fall back on.
  ASSERT_EQ(stored_generation(file, project), 0);

  int current = 0;
  std::map<std::string, int> outcomes;
  constexpr int kKills = 12;
  for (int gen = 1; gen <= kKills; ++gen) {
    const std::string line = save_line(project, gen);
    HarnessProcess harness;
    harness.send("get_all_projects {}");
    ASSERT_TRUE(harness.wait_for_line("OK get_all_projects", 30s));
    harness.send(line);
    // The delay grows by a tenth of the measured time per round: none for the first kill, half of
    // it for the sixth, all of it for the eleventh and a tenth more for the last.
    std::this_thread::sleep_for(save_time * (gen - 1) / (kKills - 2));
    harness.kill_now();
    // The file is opened only after the process is gone, so that its locks are released.
    ASSERT_TRUE(harness.wait_exit(10s));

    const int stored = stored_generation(file, project);
    // A generation whose save was lost may not turn up later: if kill 4 leaves 3, the next round
    // accepts 3 or 5.
    ASSERT_TRUE(stored == current || stored == gen)
        << "kill " << gen << " left generation " << stored << " (before: " << current << ")";
    outcomes[stored == gen ? "new" : "old"]++;
    current = stored;
  }
  // Which side each kill fell on depends on timing; both are sound.
  RecordProperty("old_canvas_kept", outcomes["old"]);
  RecordProperty("new_canvas_kept", outcomes["new"]);
}

}  // namespace
}  // namespace gleanary::faults

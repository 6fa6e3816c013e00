// Store commands at scale: the project list, a large canvas save and the run history, each
// timed per call at several table sizes so the growth from 1k to 10k shows. The databases
// live in a temporary folder removed at exit; nothing touches the user's folders.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/runtime.h"
#include "common/time.h"
#include "common/uuid.h"
#include "db/db_commands.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "db/setup.h"
#include "db/sqlite.h"
#include "json/value.h"
#include "records/canvas.h"

namespace {

using namespace gleanary;
namespace fs = std::filesystem;

// Removed with everything in it when the program ends.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "gleanary-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& bench_dir() {
  static const TempDir dir;
  return dir.path;
}

template <typename R>
void check(const R& result, const char* what) {
  if (!result.ok()) {
    fprintf(stderr, "%s: %s\n", what, result.error().c_str());
    std::abort();
  }
}

void put(const Status& bound) { check(bound, "bind"); }

// A migrated database file of its own, opened through the pool the commands use. The
// benchmark library calls each function several times: a name is made once and kept.
std::shared_ptr<db::DbPool> fresh_database(const std::string& name) {
  static std::map<std::string, std::shared_ptr<db::DbPool>> made;
  if (auto found = made.find(name); found != made.end()) return found->second;
  fs::path path = bench_dir() / (name + ".db");
  {
    auto created = db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    check(created, "create database");
    if (auto failed = db::run_migrations(*created)) {
      fprintf(stderr, "migrate: %s\n", failed->diagnostic().c_str());
      std::abort();
    }
  }
  auto pool = db::DbPool::open(path);
  check(pool, "open pool");
  made[name] = *pool;
  return *pool;
}

// Runs `sql` once per row inside one transaction; `bind` fills the parameters of row i.
template <typename Bind>
void insert_rows(db::DbPool& pool, const char* sql, int count, Bind bind) {
  auto lease = pool.acquire();
  check(lease, "lease");
  auto& c = lease->connection();
  auto tx = db::Transaction::begin(c);
  check(tx, "begin");
  auto statement = c.prepare(sql);
  check(statement, sql);
  for (int i = 0; i < count; ++i) {
    statement->reset();
    bind(*statement, i);
    check(statement->run(), sql);
  }
  check(tx->commit(), "commit");
}

const char* const kColors[] = {"bg-blue-500", "bg-green-500", "bg-purple-500", "bg-red-500"};
const char* const kStatuses[] = {"draft", "active", "completed", "archived"};

// `count` projects as the page makes them, half of them with a description.
void seed_projects(db::DbPool& pool, int count, const std::string& first_id = "") {
  const std::string now = now_rfc3339();
  insert_rows(pool,
              "INSERT INTO projects (id, name, description, color, status, created_at, "
              "updated_at, template_id, workspace_id) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, NULL)",
              count, [&](db::Statement& s, int i) {
                std::string id = (i == 0 && !first_id.empty()) ? first_id : new_uuid_v4();
                std::string name = "Project " + std::to_string(i);
                put(s.bind_text(1, id));
                put(s.bind_text(2, name));
                if (i % 2) {
                  put(s.bind_text(3, "Scrapes product listings and prices from the catalogue pages"));
                } else {
                  put(s.bind_null(3));
                }
                put(s.bind_text(4, kColors[i % 4]));
                put(s.bind_text(5, kStatuses[i % 4]));
                put(s.bind_text(6, now));
                put(s.bind_text(7, now));
              });
}

void seed_runs(db::DbPool& pool, const std::string& project_id, int count) {
  const std::string now = now_rfc3339();
  insert_rows(pool,
              "INSERT INTO run_records (id, project_id, timestamp, status, duration, "
              "records_extracted, trigger_type, schedule_name, error_message, output_files, "
              "metadata, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              count, [&](db::Statement& s, int i) {
                const bool failed = i % 10 == 9;
                put(s.bind_text(1, new_uuid_v4()));
                put(s.bind_text(2, project_id));
                put(s.bind_text(3, now));
                put(s.bind_text(4, failed ? "failed" : "success"));
                put(s.bind_int64(5, 30 + i % 50));
                put(s.bind_int64(6, failed ? 0 : 1000 + i));
                put(s.bind_text(7, i % 3 ? "manual" : "scheduled"));
                if (i % 3) put(s.bind_null(8)); else put(s.bind_text(8, "Daily Sync"));
                if (failed) put(s.bind_text(9, "Element not found: .price")); else put(s.bind_null(9));
                put(s.bind_text(10, failed ? "[]"
                                       : R"([{"file_type":"csv","size":1024000,"url":"/downloads/run.csv"}])"));
                put(s.bind_text(11, R"({"blocks_used":12,"connections_used":11,"retry_attempts":0})"));
                put(s.bind_text(12, now));
              });
}

// Databases are made once per size and shared by the repetitions.
std::shared_ptr<db::DbPool> projects_database(int count) {
  static std::map<int, std::shared_ptr<db::DbPool>> made;
  auto& pool = made[count];
  if (!pool) {
    pool = fresh_database("projects-" + std::to_string(count));
    seed_projects(*pool, count);
  }
  return pool;
}

const std::string kRunsProject = "00000000-0000-4000-8000-000000000001";

std::shared_ptr<db::DbPool> runs_database(int count) {
  static std::map<int, std::shared_ptr<db::DbPool>> made;
  auto& pool = made[count];
  if (!pool) {
    pool = fresh_database("runs-" + std::to_string(count));
    // Other projects' runs share the table, as in a long-used database.
    seed_projects(*pool, 2, kRunsProject);
    seed_runs(*pool, kRunsProject, count);
  }
  return pool;
}

// One project whose canvas the save benchmarks replace over and over.
std::shared_ptr<db::DbPool> canvas_database(const std::string& name, const std::string& project) {
  static std::map<std::string, std::shared_ptr<db::DbPool>> made;
  auto& pool = made[name];
  if (!pool) {
    pool = fresh_database(name);
    seed_projects(*pool, 1, project);
  }
  return pool;
}

// A canvas as the page sends it: a chain of blocks with a few side branches.
json::Value canvas_args(const std::string& project_id, int blocks) {
  const int connections = blocks + blocks / 5;
  const std::string now = now_rfc3339();
  json::Value block_list = json::Value::array();
  std::vector<std::string> ids;
  for (int i = 0; i < blocks; ++i) {
    ids.push_back("block-" + std::to_string(i));
    block_list.push_back({
        {"id", new_uuid_v4()},
        {"project_id", project_id},
        {"block_id", ids.back()},
        {"block_type", i % 2 ? "extract_text" : "click"},
        {"title", "Extract product title"},
        {"description", "Reads the text of the first matching element"},
        {"position_x", 120.5 + 40 * (i % 20)},
        {"position_y", 80.25 + 90 * (i / 20)},
        {"config", R"({"selector":"h1.product-title","timeout":5000,"attribute":null})"},
        {"created_at", now},
        {"updated_at", now},
    });
  }
  json::Value connection_list = json::Value::array();
  for (int i = 0; i < connections; ++i) {
    const int from = i % blocks;
    const int to = i < blocks - 1 ? i + 1 : (i * 7) % blocks;
    connection_list.push_back({
        {"id", new_uuid_v4()},
        {"project_id", project_id},
        {"from_block_id", ids[from]},
        {"from_connector_id", "output"},
        {"to_block_id", ids[to]},
        {"to_connector_id", "input"},
        {"created_at", now},
    });
  }
  return {{"projectId", project_id}, {"blocks", block_list}, {"connections", connection_list}};
}

template <typename T>
std::vector<T> decode_list(const json::Value& list) {
  std::vector<T> out;
  for (const auto& item : list) {
    auto decoded = T::deserialize(item);
    check(decoded, "decode canvas record");
    out.push_back(std::move(*decoded));
  }
  return out;
}

void BM_GetAllProjects(benchmark::State& state) {
  auto pool = projects_database(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = db::commands::get_all_projects(*pool);
    check(answer, "get_all_projects");
    bytes = answer->size();
    benchmark::DoNotOptimize(answer);
  }
  state.SetComplexityN(state.range(0));
  state.counters["answer_kB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_GetAllProjects)
    ->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_GetProjectRunHistory(benchmark::State& state) {
  auto pool = runs_database(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = db::commands::get_project_run_history(*pool, kRunsProject);
    check(answer, "get_project_run_history");
    bytes = answer->size();
    benchmark::DoNotOptimize(answer);
  }
  state.SetComplexityN(state.range(0));
  state.counters["answer_kB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_GetProjectRunHistory)
    ->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The store command alone, records already decoded; the canvas is replaced every time.
void BM_SaveProjectCanvas(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string project = "00000000-0000-4000-8000-000000000002";
  auto pool = canvas_database("canvas-" + std::to_string(blocks), project);
  const json::Value args = canvas_args(project, blocks);
  const auto block_records = decode_list<records::ProjectBlock>(args["blocks"]);
  const auto connection_records = decode_list<records::ProjectConnection>(args["connections"]);
  for (auto _ : state) {
    check(db::commands::save_project_canvas(*pool, project, block_records, connection_records)
              ,
          "save_project_canvas");
  }
  state.SetComplexityN(blocks);
  state.counters["connections"] = static_cast<double>(connection_records.size());
}
BENCHMARK(BM_SaveProjectCanvas)
    ->Arg(50)->Arg(100)->Arg(250)->Arg(500)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole page path of a save: the command table, argument decoding, the store and the
// answer, on the runtime's worker as in the window.
void BM_SaveProjectCanvasDispatched(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string project = "00000000-0000-4000-8000-000000000003";
  auto pool = canvas_database("canvas-dispatch-" + std::to_string(blocks), project);
  const json::Value args = canvas_args(project, blocks);
  app::AppState app_state;
  app_state.db = pool;
  app_state.runtime = std::make_shared<app::TaskRuntime>(1);
  for (auto _ : state) {
    std::promise<Result<std::string>> answered;
    auto future = answered.get_future();
    json::Value copy = args;  // the bridge hands over a freshly parsed value each time
    app::dispatch_command(app_state, "save_project_canvas", std::move(copy),
                          [&](Result<std::string> r) { answered.set_value(std::move(r)); });
    check(future.get(), "save_project_canvas (dispatched)");
  }
  app_state.runtime->shutdown();
  state.SetComplexityN(blocks);
}
BENCHMARK(BM_SaveProjectCanvasDispatched)
    ->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The database step of start-up as a returning user's start runs it, on 10k projects and 10k
// runs: without the walk of the file for damage (0) and with it (1), in the same run, so the
// walk's cost shows beside the rest of the step.
void BM_DatabaseStart(benchmark::State& state) {
  static const bool made = [] {
    const fs::path data_home = bench_dir() / "start-data";
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    std::ostringstream sink;
    db::DatabaseSetupOptions options;
    options.out = &sink;
    options.err = &sink;
    options.executable_path = bench_dir() / "bin" / "gleanary";
    auto pool = db::init_database(options);
    check(pool, "init_database");
    seed_projects(**pool, 10000, kRunsProject);
    seed_runs(**pool, kRunsProject, 10000);
    return true;
  }();
  benchmark::DoNotOptimize(made);
  std::ostringstream sink;
  db::DatabaseSetupOptions options;
  options.out = &sink;
  options.err = &sink;
  options.executable_path = bench_dir() / "bin" / "gleanary";
  options.check_file = state.range(0) != 0;
  for (auto _ : state) {
    sink.str({});
    auto pool = db::init_database(options);
    check(pool, "init_database");
  }
}
BENCHMARK(BM_DatabaseStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

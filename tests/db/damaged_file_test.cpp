// A damaged database file is refused at start, before anything is written to it: the headless
// harness runs the real start-up on a file of 60 projects made through the store, with pages
// in its middle damaged, and must end with status 101 leaving every file of the database
// folder byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/startup_core.h"
#include "db/db_commands.h"
#include "db/db_helpers.h"
#include "db/invoke_session.h"
#include "db/setup.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefusal =
    "Failed to initialize database: error returned from database: (code: 11) database disk image is malformed";

class DamagedFileTest : public ::testing::Test {
 protected:
  fs::path database() const { return test::database_file(home_.data_home()); }

  // 60 projects through the real set-up and store; closing the pool moves every page from the
  // write-ahead log into the file.
  void make_database() {
    DatabaseSetupOptions options;
    std::ostringstream out, err;
    options.out = &out;
    options.err = &err;
    options.executable_path = home_.path() / "bin" / "gleanary";
    auto pool = init_database(options);
    ASSERT_TRUE(pool.ok()) << pool.error();
    for (int i = 0; i < 60; ++i) {
      records::CreateProjectRequest request;
      request.name = "Project " + std::to_string(i);
      if (i % 2) request.description = "Scrapes product listings and prices from the catalogue pages";
      request.color = "bg-blue-500";
      auto created = commands::create_project(**pool, request);
      ASSERT_TRUE(created.ok()) << created.error();
    }
  }

  std::size_t page_size() {
    const std::string bytes = testing::read_file(database());
    const unsigned size = (static_cast<unsigned char>(bytes.at(16)) << 8) | static_cast<unsigned char>(bytes.at(17));
    return size == 1 ? 65536 : size;
  }

  // Rewrites pages `first` .. `first + count - 1` (numbered from 1) through `damage`.
  void damage_pages(std::size_t first, std::size_t count, const std::function<void(std::string&)>& damage) {
    const std::size_t size = page_size();
    std::fstream file(database(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    for (std::size_t page = first; page < first + count; ++page) {
      std::string bytes(size, '\0');
      file.seekg(static_cast<std::streamoff>((page - 1) * size));
      file.read(bytes.data(), static_cast<std::streamsize>(size));
      ASSERT_TRUE(file.good());
      damage(bytes);
      file.seekp(static_cast<std::streamoff>((page - 1) * size));
      file.write(bytes.data(), static_cast<std::streamsize>(size));
    }
  }

  std::size_t page_count() { return fs::file_size(database()) / page_size(); }

  // Every file of the database folder with its bytes: the file, and any log or journal. The
  // log's shared-memory index holds only readers' marks and locks, rebuilt from the log at
  // will: its bytes are not part of the database.
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(database().parent_path())) {
      const std::string name = entry.path().filename().string();
      files[name] = name.ends_with("-shm") ? std::string() : testing::read_file(entry.path());
    }
    return files;
  }

  struct Start {
    int wait_status = -1;
    std::string out;
    std::string err;
  };

  // The harness on a script that would write a project once started.
  Start start_harness() {
    const fs::path script = home_.path() / "script.txt";
    std::ofstream(script) << R"(create_project {"request":{"name":"written","color":"bg-blue-500"}})" << "\n";
    testing::SpawnOptions options;
    options.argv = {(fs::path(GLEANARY_BINARY_DIR) / "gleanary-invoke").string(), script.string()};
    options.stdout_path = (home_.path() / "invoke.out").string();
    options.stderr_path = (home_.path() / "invoke.err").string();
    const auto run = testing::run_to_end(options, std::chrono::seconds(60));
    EXPECT_TRUE(run.started && !run.timed_out);
    return {run.wait_status, testing::read_file(options.stdout_path), testing::read_file(options.stderr_path)};
  }

  void expect_refused_unchanged() {
    const auto before = folder();
    const Start start = start_harness();
    EXPECT_TRUE(WIFEXITED(start.wait_status) && WEXITSTATUS(start.wait_status) == app::kFatalExitStatus)
        << "wait status " << start.wait_status << "\n" << start.out << start.err;
    EXPECT_EQ(start.err, std::string(kRefusal) + "\n");
    EXPECT_EQ(start.out.find("create_project"), std::string::npos) << start.out;
    const auto after = folder();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      auto found = after.find(name);
      ASSERT_NE(found, after.end()) << name << " is gone";
      EXPECT_TRUE(found->second == bytes) << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
      EXPECT_TRUE(before.count(name)) << name << " was left behind (" << bytes.size() << " bytes)";
    }
  }

  testing::TempHome home_;
};

void flip_bytes(std::string& page) {
  for (std::size_t i = 0; i < page.size(); i += 64) page[i] = static_cast<char>(~page[i]);
}
void zero_page(std::string& page) { page.assign(page.size(), '\0'); }
// The low byte of the cell count in the b-tree page header.
void alter_header(std::string& page) { page[4] = static_cast<char>(page[4] ^ 1); }

TEST_F(DamagedFileTest, MidFileDamageIsRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(make_database());
  const std::string pristine = testing::read_file(database());
  const std::size_t pages = page_count();
  ASSERT_GE(pages, 20u);
  struct Case {
    const char* name;
    void (*damage)(std::string&);
  };
  const Case cases[] = {{"bytes flipped", flip_bytes}, {"page zeroed", zero_page}, {"header byte altered", alter_header}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(database(), std::ios::binary | std::ios::trunc) << pristine; }
    ASSERT_NO_FATAL_FAILURE(damage_pages(pages / 2 - 1, 3, c.damage));
    expect_refused_unchanged();
  }
}

// The first page holds the schema's root: its damage was refused before any walk of the file,
// and must read the same.
TEST_F(DamagedFileTest, FirstPageDamageReadsTheSame) {
  ASSERT_NO_FATAL_FAILURE(make_database());
  // The first page's b-tree header follows the 100-byte file header.
  ASSERT_NO_FATAL_FAILURE(damage_pages(1, 1, [](std::string& page) { page[100] = 0x07; }));
  expect_refused_unchanged();
}

// Committed pages still in the write-ahead log (a crash before the checkpoint) are part of
// the database: the check reads them, and a refused start leaves them in the log rather than
// copying them into the damaged file.
TEST_F(DamagedFileTest, FramesInTheLogAreReadAndLeftInPlace) {
  ASSERT_NO_FATAL_FAILURE(make_database());
  const std::size_t pages = page_count();
  {
    auto connection = test::open_file(database());
    test::exec(connection, "PRAGMA wal_autocheckpoint = 0");
    test::exec(connection, "UPDATE projects SET name = 'renamed' WHERE name = 'Project 59'");
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  const fs::path log = fs::path(database().native() + "-wal");
  ASSERT_GT(fs::file_size(log), 0u);
  const std::string pristine = testing::read_file(database());

  // Healthy: the start goes through and sees the logged change.
  auto session = test::run_invoke(home_.path(), {"get_all_projects"});
  ASSERT_EQ(session.replies.size(), 1u);
  EXPECT_NE(session.replies[0].body.find("\"renamed\""), std::string::npos);

  { std::ofstream(database(), std::ios::binary | std::ios::trunc) << pristine; }
  {
    auto connection = test::open_file(database());
    test::exec(connection, "PRAGMA wal_autocheckpoint = 0");
    test::exec(connection, "UPDATE projects SET name = 'renamed again' WHERE name = 'Project 58'");
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  ASSERT_GT(fs::file_size(log), 0u);
  ASSERT_NO_FATAL_FAILURE(damage_pages(pages / 2 - 1, 3, zero_page));
  expect_refused_unchanged();
}

}  // namespace
}  // namespace gleanary::db

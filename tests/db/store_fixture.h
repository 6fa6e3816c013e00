#pragma once
// A migrated database file in a temporary HOME, its pool, and a side connection to look at
// the tables with plain SQL.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "db/db_helpers.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "json/value.h"
#include "support/temp_home.h"

namespace gleanary::db::test {

// RFC 3339 UTC with the shortest exact fraction and the numeric offset.
inline bool is_store_time(const std::string& text) {
  static const std::regex form(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");
  return std::regex_match(text, form);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.path() / "store.db";
    {
      auto created = open_file(path_);
      auto failed = run_migrations(created);
      ASSERT_FALSE(failed.has_value()) << failed->diagnostic();
    }
    auto pool = DbPool::open(path_);
    ASSERT_TRUE(pool.ok()) << pool.error();
    pool_ = *pool;
    sql_ = open_file(path_);
  }

  // The answer of a command that must succeed, as JSON.
  static json::Value ok(const Result<std::string>& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? json::Value::parse(*answer) : json::Value();
  }

  std::string one(const std::string& query) { return value(sql_, query); }
  std::vector<std::string> all(const std::string& query) { return rows(sql_, query); }

  // Every row of every table, for "nothing changed" checks.
  std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    for (const char* table : {"workspaces", "projects", "project_blocks", "project_connections",
                              "run_records", "run_scraped_data"}) {
      for (auto& row : all(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
        out.push_back(std::string(table) + ":" + row);
      }
    }
    return out;
  }

  testing::TempHome home_;
  std::filesystem::path path_;
  std::shared_ptr<DbPool> pool_;
  Connection sql_;
};

}  // namespace gleanary::db::test

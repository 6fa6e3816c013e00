/*
 * Opens a private in-memory database, steps the given SELECT once and lends the resulting row to a
 * test through its raw statement, which stays owned here.
 */
#pragma once
// One result row of a query against a fresh in-memory database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace gleanary::records::testing {

class SqliteRow {
 public:
  explicit SqliteRow(const std::string& select) {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db_, select.c_str(), -1, &stmt_, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    EXPECT_EQ(sqlite3_step(stmt_), SQLITE_ROW);
  }
  ~SqliteRow() {
    // The statement goes first: sqlite3_close refuses a connection with unfinalized statements.
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  SqliteRow(const SqliteRow&) = delete;
  SqliteRow& operator=(const SqliteRow&) = delete;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace gleanary::records::testing

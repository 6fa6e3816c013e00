#pragma once
// For the database suites: run a query on a real file, read one value.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "db/sqlite.h"

namespace gleanary::db::test {

inline Connection open_file(const std::filesystem::path& path) {
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(connection.ok()) << connection.error();
  auto opened = std::move(connection).value();
  // Same as every pooled connection.
  EXPECT_TRUE(opened.execute_script("PRAGMA foreign_keys = ON").ok());
  return opened;
}

inline void exec(Connection& connection, const std::string& sql) {
  auto done = connection.execute_script(sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error();
}

// Every row of a query, each cell as text ("NULL" for NULL), cells joined by '|'.
inline std::vector<std::string> rows(Connection& connection, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = connection.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << sql << ": " << (stmt.ok() ? "" : stmt.error());
  if (!stmt) return out;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row.ok()) << sql;
    if (!row || !*row) break;
    std::string line;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i) line += '|';
      line += stmt->column_is_null(i) ? "NULL" : stmt->column_text(i);
    }
    out.push_back(line);
  }
  return out;
}

inline std::string value(Connection& connection, const std::string& sql) {
  auto all = rows(connection, sql);
  return all.empty() ? std::string("<no row>") : all.front();
}

// Applies the first `count` embedded migrations the way the run does, history rows included,
// leaving the rest unapplied.
inline void apply_first(Connection& connection, std::size_t count) {
  // Borrow the history table's definition from a database the run itself migrated.
  auto scratch = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(scratch.ok());
  ASSERT_FALSE(run_migrations(*scratch).has_value());
  exec(connection, value(*scratch, "SELECT sql FROM sqlite_master WHERE name = '" +
                                       std::string(kMigrationHistoryTable) + "'"));
  for (std::size_t i = 0; i < count; ++i) {
    const Migration& m = migrations()[i];
    exec(connection, std::string(m.sql));
    auto stmt = connection.prepare("INSERT INTO " + std::string(kMigrationHistoryTable) +
                                   " (version, description, success, checksum, execution_time)"
                                   " VALUES (?1, ?2, TRUE, ?3, 0)");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind_int64(1, m.version).ok());
    ASSERT_TRUE(stmt->bind_text(2, m.description).ok());
    ASSERT_TRUE(stmt->bind_blob(3, m.checksum.data(), m.checksum.size()).ok());
    ASSERT_TRUE(stmt->run().ok());
  }
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// Arrays and objects in turn, `levels` deep, written as the page writes a configuration.
inline std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += i % 2 ? R"({"k":)" : "[";
  text += "0";
  for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
  return text;
}

}  // namespace gleanary::db::test

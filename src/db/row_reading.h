#pragma once
// Running a bound SELECT and turning its rows into records with a record's row reader
// (Result<T>(sqlite3_stmt*)). The first row that cannot be read fails the whole read.
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/bound_statement.h"
#include "db/sqlite.h"

namespace gleanary::db {

// The first row, or none when the statement yields no row.
template <typename T, typename Read>
Result<std::optional<T>> select_one(Connection& db, std::string_view sql,
                                    const std::vector<SqlValue>& values, Read read) {
  auto statement = prepare_bound(db, sql, values);
  if (!statement) return std::move(statement).take_error();
  auto row = statement->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<T>{};
  auto record = read(statement->handle());
  if (!record) return std::move(record).take_error();
  return std::optional<T>(std::move(*record));
}

template <typename T, typename Read>
Result<std::vector<T>> select_all(Connection& db, std::string_view sql,
                                  const std::vector<SqlValue>& values, Read read) {
  auto statement = prepare_bound(db, sql, values);
  if (!statement) return std::move(statement).take_error();
  std::vector<T> records;
  while (true) {
    auto row = statement->step();
    if (!row) return std::move(row).take_error();
    if (!*row) return records;
    auto record = read(statement->handle());
    if (!record) return std::move(record).take_error();
    records.push_back(std::move(*record));
  }
}

}  // namespace gleanary::db

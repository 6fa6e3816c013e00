#pragma once
// Stepping a bound statement and turning its rows into records with a record's row reader
// (Result<T>(sqlite3_stmt*)). The first row that cannot be read fails the whole read.
#include <optional>
#include <vector>

#include "common/result.h"
#include "db/sqlite.h"

namespace gleanary::db {

template <typename T, typename Read>
Result<std::optional<T>> read_one_row(Statement& statement, Read read) {
  auto row = statement.step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<T>{};
  auto record = read(statement.handle());
  if (!record) return std::move(record).take_error();
  return std::optional<T>(std::move(*record));
}

template <typename T, typename Read>
Result<std::vector<T>> read_all_rows(Statement& statement, Read read) {
  std::vector<T> records;
  while (true) {
    auto row = statement.step();
    if (!row) return std::move(row).take_error();
    if (!*row) return records;
    auto record = read(statement.handle());
    if (!record) return std::move(record).take_error();
    records.push_back(std::move(*record));
  }
}

}  // namespace gleanary::db

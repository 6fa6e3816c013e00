#pragma once
// Reading one result row of a prepared sqlite3 statement into record fields.
//
// By column name (projects, workspaces, run_records): a non-NULL cell must have the field's
// storage class; NULL is the empty text for a required text and absent for an optional one.
// By column position (project_blocks, project_connections): any cell reads as text or number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

struct sqlite3_stmt;

namespace gleanary::records {

class RowByName {
 public:
  explicit RowByName(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<std::optional<std::int64_t>> optional_i64(std::string_view column) const;

 private:
  Result<int> find(std::string_view column) const;
  sqlite3_stmt* stmt_;
};

class RowByPosition {
 public:
  explicit RowByPosition(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // The cell as text: stored text, "" for NULL, SQLite's text of a number, a blob's bytes.
  Result<std::string> text(int index) const;
  // The cell as a number: 0.0 for NULL, SQLite's conversion of text and blobs.
  Result<double> f64(int index) const;

 private:
  Status check_index(int index) const;
  sqlite3_stmt* stmt_;
};

// Moves a read cell into `out`. On failure it keeps the failure and gives false, so a chain
// `take(a) && take(b) && ...` stops at the first field that fails.
template <typename T>
bool take(Result<T> cell, T& out, std::optional<Error>& failure) {
  if (!cell) {
    failure = std::move(cell).take_error();
    return false;
  }
  out = std::move(*cell);
  return true;
}

}  // namespace gleanary::records

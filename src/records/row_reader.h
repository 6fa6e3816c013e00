#pragma once
// Reading one result row of a prepared sqlite3 statement into record fields.
//
// By column name (projects, workspaces, run_records): a non-NULL cell must have the field's
// storage class; NULL is the empty text for a required text and absent for an optional one.
// By column position (project_blocks, project_connections): any cell reads as text or number.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct sqlite3_stmt;

namespace gleanary::records {

// The cells of a statement's current row by column name. The names are looked up once, when
// made, and serve every row the statement steps to; texts are views into the row, valid until
// the statement's next step.
class RowByName {
 public:
  RowByName(sqlite3_stmt* stmt, std::span<const std::string_view> columns);

  // `field` indexes the column names given when made.
  Result<std::string_view> text(std::size_t field) const;
  Result<std::optional<std::string_view>> optional_text(std::size_t field) const;
  Result<std::optional<std::int64_t>> optional_i64(std::size_t field) const;

 private:
  Result<int> find(std::size_t field) const;
  sqlite3_stmt* stmt_;
  std::span<const std::string_view> columns_;
  std::vector<int> positions_;  // -1: the statement has no column of that name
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
template <typename Cell, typename T>
bool take(Result<Cell> cell, T& out, std::optional<Error>& failure) {
  if (!cell) {
    failure = std::move(cell).take_error();
    return false;
  }
  out = std::move(*cell);
  return true;
}

}  // namespace gleanary::records

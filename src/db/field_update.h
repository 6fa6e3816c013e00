#pragma once
// An UPDATE of only the fields a request carries, plus a new `updated_at`. Column names
// come from the caller's fixed list; values are always bound, never spliced into the text.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/bound_statement.h"
#include "db/sqlite.h"

namespace gleanary::db {

class FieldUpdate {
 public:
  // Adds "`column` = ?"; the text behind `value` must outlive `run`.
  void set(std::string_view column, SqlValue value);

  // UPDATE `table` SET <fields in the order set>, updated_at = ? WHERE id = ?; runs nothing
  // when no field was set.
  Status run(Connection& db, std::string_view table, std::string_view id) const;

 private:
  std::vector<std::string_view> columns_;
  std::vector<SqlValue> values_;
};

}  // namespace gleanary::db

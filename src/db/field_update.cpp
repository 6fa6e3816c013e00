/*
 * Gathers column and value pairs through `set`, then `run` joins them into one UPDATE of a single
 * row.
 */
#include "db/field_update.h"

#include "common/time.h"

namespace gleanary::db {

void FieldUpdate::set(std::string_view column, SqlValue value) {
  columns_.push_back(column);
  values_.push_back(value);
}

Status FieldUpdate::run(Connection& db, std::string_view table, std::string_view id) const {
  if (columns_.empty()) return {};
  const std::string time = now_rfc3339();
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  for (auto column : columns_) {
    sql += column;
    sql += " = ?, ";
  }
  // Completes the list after the loop's last comma: name alone gives `SET name = ?, updated_at = ?
  // WHERE id = ?`. Time and id are therefore bound last, in that order.
  sql += "updated_at = ? WHERE id = ?";
  std::vector<SqlValue> values = values_;
  values.emplace_back(std::string_view(time));
  values.emplace_back(id);
  if (auto updated = execute(db, sql, values); !updated) return std::move(updated).take_error();
  return {};
}

}  // namespace gleanary::db

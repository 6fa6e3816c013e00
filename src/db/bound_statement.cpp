/*
 * Runs SQL with its values bound as parameters. prepare_bound picks the bind call by each value's
 * variant type and stops at the first failure; execute builds on it, runs the statement and reads
 * the change count.
 */
#include "db/bound_statement.h"

namespace gleanary::db {

Result<Statement> prepare_bound(Connection& connection, std::string_view sql,
                                const std::vector<SqlValue>& values) {
  auto statement = connection.prepare(sql);
  if (!statement) return statement;
  // SQLite numbers parameters from 1, not 0.
  int index = 1;
  for (const auto& value : values) {
    Status bound;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      bound = statement->bind_null(index);
    } else if (const auto* text = std::get_if<std::string_view>(&value)) {
      bound = statement->bind_text(index, *text);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      bound = statement->bind_int64(index, *integer);
    } else {
      bound = statement->bind_double(index, std::get<double>(value));
    }
    if (!bound) return std::move(bound).take_error();
    ++index;
  }
  return statement;
}

Result<std::int64_t> execute(Connection& connection, std::string_view sql,
                             const std::vector<SqlValue>& values) {
  auto statement = prepare_bound(connection, sql, values);
  if (!statement) return std::move(statement).take_error();
  if (auto done = statement->run(); !done) return std::move(done).take_error();
  // The count belongs to the connection and describes its latest completed change, so it must be
  // read before another statement runs there.
  return static_cast<std::int64_t>(sqlite3_changes64(connection.handle()));
}

}  // namespace gleanary::db

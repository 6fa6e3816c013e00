#pragma once
// Running a bound SELECT and turning its rows into records with a record's row reader
// (Result<T>(sqlite3_stmt*)). The first row that cannot be read fails the whole read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/bound_statement.h"
#include "db/sqlite.h"
#include "records/row_reader.h"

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

// The rows as one compact JSON array, each written straight from its cells by a row view
// (`Row::columns()`, `Row::read(const RowByName&)`, `Row::write_json(std::string&)`): no record
// and no JSON value is built per row. Fails as select_all does, at the first unreadable row.
template <typename Row>
Result<std::string> select_json_array(Connection& db, std::string_view sql,
                                      const std::vector<SqlValue>& values) {
  auto statement = prepare_bound(db, sql, values);
  if (!statement) return std::move(statement).take_error();
  const records::RowByName cells(statement->handle(), Row::columns());
  std::string& out = db.answer_buffer();
  out.assign(1, '[');
  for (bool first = true;; first = false) {
    auto row = statement->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    auto read = Row::read(cells);
    if (!read) return std::move(read).take_error();
    if (!first) out += ',';
    read->write_json(out);
  }
  out += ']';
  return std::string(out);
}

}  // namespace gleanary::db

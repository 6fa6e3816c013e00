#pragma once
// A thin RAII layer over the sqlite3 C API. Values always go in through bound parameters;
// every failure carries the text the store commands pass on unchanged:
// "error returned from database: (code: N) message" with SQLite's extended result code.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gleanary::db {

std::string database_error_text(int extended_code, std::string_view message);
// The connection's most recent failure.
std::string database_error_text(sqlite3* db);

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1.
  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, std::int64_t value);
  Status bind_double(int index, double value);
  Status bind_blob(int index, const void* data, std::size_t size);
  Status bind_null(int index);

  // True while a row is ready, false once the statement has run to its end.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Status run();
  void reset();

  int column_count() const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int column_type(int index) const;
  bool column_is_null(int index) const { return column_type(index) == SQLITE_NULL; }
  std::string column_text(int index) const;
  std::int64_t column_int64(int index) const;
  std::vector<std::uint8_t> column_blob(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Status check_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  // `flags` as for sqlite3_open_v2 (SQLITE_OPEN_READWRITE, SQLITE_OPEN_CREATE, ...).
  static Result<Connection> open(const std::filesystem::path& path, int flags);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares the one statement of `sql`; fails with the database's error text.
  Result<Statement> prepare(std::string_view sql);
  // Runs every statement of a fixed script (no parameters), in order, stopping at the first
  // failure.
  Status execute_script(std::string_view sql);

  sqlite3* handle() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // A text buffer kept for as long as the connection, for answers written from its rows.
  // Fresh pages of a multi-megabyte text cost more to fault in than the rows cost to read,
  // so a long answer is gathered here, where the pages stay mapped, then copied out once.
  std::string& answer_buffer() { return answer_buffer_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  std::string answer_buffer_;
};

// BEGIN on construction through begin(); rolls back unless commit() succeeded.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();
  void rollback();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_ = nullptr;
};

}  // namespace gleanary::db

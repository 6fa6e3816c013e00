/*
 * Owns the raw SQLite handles and turns failed calls into error results. A Connection prepares
 * Statements, and each keeps the raw connection pointer so that a failed bind or step can fetch
 * its error text from there. Scripts run through the same step loop, and Transaction issues its
 * BEGIN, COMMIT and ROLLBACK as scripts. A Transaction points at the Connection object itself, so
 * that object must neither move nor die while the transaction is open.
 */
#include "db/sqlite.h"

#include <fmt/format.h>

#include <utility>

namespace gleanary::db {

std::string database_error_text(int extended_code, std::string_view message) {
  return fmt::format("error returned from database: (code: {}) {}", extended_code, message);
}

// SQLite keeps only the latest error per connection, so call this before anything else runs on
// `db`.
std::string database_error_text(sqlite3* db) {
  return database_error_text(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this check a self-move would finalize the statement and then go on holding its dead
  // handle.
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Status Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return make_error(database_error_text(db_));
}

Status Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `value` may go away before
  // the statement is stepped.
  return check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
}

Status Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

Status Statement::bind_blob(int index, const void* data, std::size_t size) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a non-null pointer.
  static const char kEmpty = 0;
  return check_bind(
      sqlite3_bind_blob64(stmt_, index, size ? data : &kEmpty, size, SQLITE_TRANSIENT));
}

Status Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

// After false, stop: another step without reset() would run the statement from its start again.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return make_error(database_error_text(db_));
}

// Steps past rows instead of stopping at the first one, because a statement that returns rows is
// finished only at SQLITE_DONE.
Status Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::move(row).take_error();
    if (!*row) return {};
  }
}

// The code sqlite3_reset returns only repeats a failure step() has already reported, so it is
// dropped. Resetting alone keeps the old parameter values; clearing them makes each parameter NULL
// until it is bound again.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

// Ask for the type before reading the value: column_text and column_blob may convert it in place,
// after which the reported type is undefined.
int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

std::string Statement::column_text(int index) const {
  // The text call comes before the byte count because it may convert the value to UTF-8, and the
  // count must be that of the converted text. Using the count also keeps embedded NUL characters.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // SQL NULL reads as an empty string; use column_is_null to tell the two apart.
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }

std::vector<std::uint8_t> Statement::column_blob(int index) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both become an
  // empty vector.
  if (!data) return {};
  return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt_, index));
}

// ---- Connection ----

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message. It is null when SQLite
    // could not allocate one, and then the text comes from the code alone. The text must be built
    // before the handle is closed.
    std::string text = db ? database_error_text(db) : database_error_text(rc, sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return make_error(std::move(text));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), answer_buffer_(std::move(other.answer_buffer_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    answer_buffer_ = std::move(other.answer_buffer_);
  }
  return *this;
}

Connection::~Connection() {
  // With statements still unfinalized, sqlite3_close_v2 puts off the real close until the last one
  // is finalized, so a Statement may be destroyed after its Connection.
  if (db_) sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so `sql` needs no terminating NUL. No tail is asked for: text after the
  // first statement is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return make_error(database_error_text(db_));
  }
  return Statement(db_, stmt);
}

Status Connection::execute_script(std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Compiles one statement and sets `tail` just past it. Each statement is compiled only after
    // the one before has run, so it can use a table that one created. Statements run before a
    // failure are not undone here.
    int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &stmt, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return make_error(database_error_text(db_));
    }
    rest = tail;
    if (stmt == nullptr) continue;  // only blanks or comments were left
    Statement statement(db_, stmt);
    // `statement` is finalized at the end of each pass and on this early return, so none is left
    // open when the next one is compiled.
    if (auto done = statement.run(); !done) return done;
  }
  return {};
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
  // Plain BEGIN takes no lock yet, so a busy database shows up at a later statement. It fails if a
  // transaction is already open on the connection, since SQLite does not nest them.
  if (auto begun = connection.execute_script("BEGIN"); !begun) return std::move(begun).take_error();
  return Transaction(&connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
  if (!connection_) return {};
  auto done = connection_->execute_script("COMMIT");
  // The pointer is dropped only on success; after a failed COMMIT the destructor still rolls back.
  if (done) connection_ = nullptr;
  return done;
}

void Transaction::rollback() {
  if (!connection_) return;
  // Only roll back while a transaction is still open; SQLite may already have ended it.
  if (!sqlite3_get_autocommit(connection_->handle())) (void)connection_->execute_script("ROLLBACK");
  connection_ = nullptr;
}

}  // namespace gleanary::db

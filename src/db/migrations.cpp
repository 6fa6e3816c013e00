/*
 * Brings a database up to the embedded set of migrations and keeps a history row for each one
 * applied. A run creates the history table if needed, refuses a history with a failed row or an
 * unknown version, then walks the set in order. A recorded migration must have an unchanged
 * checksum; an unrecorded one is applied in a transaction of its own. The first error ends the
 * run, and migrations committed before it stay. An empty optional means success.
 */
#include "db/migrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>

#include "db/embedded_migrations.h"

namespace gleanary::db {
namespace {

struct MigrationSource {
  std::int64_t version;
  const char* description;
  std::string_view file_name;
};

// Applied in the order listed, so a new entry goes last. Each version may appear once, since it is
// the history table's primary key, and `file_name` must match the embedded name exactly. Editing a
// file that some database has already applied changes its checksum and makes the run there stop
// with `Modified`.
constexpr MigrationSource kSources[] = {
    {1, "create projects", "0001_create_projects.sql"},
    {2, "create run records", "0002_create_run_records.sql"},
    {3, "create run scraped data", "0003_create_run_scraped_data.sql"},
    {4, "create workspaces", "0004_create_workspaces.sql"},
};

const embedded::EmbeddedFile& embedded_file(std::string_view file_name) {
  for (std::size_t i = 0; i < embedded::kMigrationFileCount; ++i) {
    if (embedded::kMigrationFiles[i].name == file_name) return embedded::kMigrationFiles[i];
  }
  // The build embeds every file of migrations/; a missing one is a broken build.
  std::abort();
}

// Valid only for the digits `from_hex` has let through: '7' gives 7 and 'c' gives 12, but an
// uppercase letter would come out negative.
int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

Checksum from_hex(std::string_view hex) {
  // Written by the build; anything but 96 lowercase hex digits is a broken build.
  if (hex.size() != 96 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    std::abort();
  }
  Checksum sum{};
  for (std::size_t i = 0; i < sum.size(); ++i) {
    // Two digits make one byte, the high one first: "a3" gives 10 * 16 + 3 = 163. The 96 digits
    // stand for the 48 bytes of a SHA-384.
    sum[i] = static_cast<std::uint8_t>(hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1]));
  }
  return sum;
}

std::vector<Migration> build_migrations() {
  std::vector<Migration> set;
  for (const auto& source : kSources) {
    const embedded::EmbeddedFile& file = embedded_file(source.file_name);
    set.push_back(Migration{source.version, source.description, file.bytes, from_hex(file.sha384)});
  }
  return set;
}

// A table name cannot be a bound parameter, so it is formatted into the text. `fmt::runtime` is
// needed because the pattern is not a compile-time constant; a literal brace in a pattern would
// have to be doubled.
std::string history_sql(std::string_view pattern) {
  return fmt::format(fmt::runtime(pattern), kMigrationHistoryTable);
}

// Version 0 stands for no particular migration; `text` leaves it out for this kind.
MigrationError database_failure(std::string text) {
  return MigrationError{MigrationErrorKind::DatabaseError, 0, std::move(text)};
}

MigrationError versioned(MigrationErrorKind kind, std::int64_t version) {
  return MigrationError{kind, version, {}};
}

Status create_history_table(Connection& connection) {
  return connection.execute_script(history_sql(
      "CREATE TABLE IF NOT EXISTS {} (\n"
      "    version BIGINT PRIMARY KEY,\n"
      "    description TEXT NOT NULL,\n"
      "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
      "    success BOOLEAN NOT NULL,\n"
      "    checksum BLOB NOT NULL,\n"
      "    execution_time BIGINT NOT NULL\n"
      ")"));
}

// The lowest version whose row says it did not succeed.
Result<std::optional<std::int64_t>> first_failed_version(Connection& connection) {
  // `insert_history_row` writes only TRUE, and its row is committed together with the migration,
  // so a script that fails in `apply` leaves no row for this query to find.
  auto stmt = connection.prepare(
      history_sql("SELECT version FROM {} WHERE success = false ORDER BY version LIMIT 1"));
  if (!stmt) return std::move(stmt).take_error();
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{stmt->column_int64(0)};
}

using History = std::map<std::int64_t, std::vector<std::uint8_t>>;

Result<History> read_history(Connection& connection) {
  auto stmt = connection.prepare(history_sql("SELECT version, checksum FROM {} ORDER BY version"));
  if (!stmt) return std::move(stmt).take_error();
  History history;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    history[stmt->column_int64(0)] = stmt->column_blob(1);
  }
  return history;
}

bool is_known(std::int64_t version) {
  const auto& set = migrations();
  return std::any_of(set.begin(), set.end(), [&](const Migration& m) { return m.version == version; });
}

Status insert_history_row(Connection& connection, const Migration& migration) {
  // The time is stored as -1 because it is not known yet: it also covers the commit that makes
  // this row permanent. `set_execution_time` fills it in afterwards.
  auto stmt = connection.prepare(history_sql(
      "INSERT INTO {} (version, description, success, checksum, execution_time) "
      "VALUES (?1, ?2, TRUE, ?3, -1)"));
  if (!stmt) return std::move(stmt).take_error();
  if (auto s = stmt->bind_int64(1, migration.version); !s) return s;
  if (auto s = stmt->bind_text(2, migration.description); !s) return s;
  if (auto s = stmt->bind_blob(3, migration.checksum.data(), migration.checksum.size()); !s) return s;
  return stmt->run();
}

Status set_execution_time(Connection& connection, std::int64_t version, std::int64_t nanos) {
  auto stmt = connection.prepare(history_sql("UPDATE {} SET execution_time = ?1 WHERE version = ?2"));
  if (!stmt) return std::move(stmt).take_error();
  if (auto s = stmt->bind_int64(1, nanos); !s) return s;
  if (auto s = stmt->bind_int64(2, version); !s) return s;
  return stmt->run();
}

std::optional<MigrationError> apply(Connection& connection, const Migration& migration) {
  // The script and its history row share this transaction, so a crash leaves both or neither. A
  // migration file must therefore not begin or commit a transaction itself.
  auto transaction = Transaction::begin(connection);
  if (!transaction) return database_failure(transaction.error());
  const auto started = std::chrono::steady_clock::now();

  if (auto ran = connection.execute_script(migration.sql); !ran) {
    transaction->rollback();
    return MigrationError{MigrationErrorKind::FailedToRun, migration.version, ran.error()};
  }
  if (auto inserted = insert_history_row(connection, migration); !inserted) {
    return database_failure(inserted.error());
  }
  if (auto committed = transaction->commit(); !committed) return database_failure(committed.error());

  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  // Runs after the commit. If it fails, the run reports an error although the migration is in
  // place; the next run finds its row, skips it and leaves the time at -1.
  if (auto set = set_execution_time(connection, migration.version, elapsed); !set) {
    return database_failure(set.error());
  }
  return std::nullopt;
}

}  // namespace

const std::vector<Migration>& migrations() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<Migration> set = build_migrations();
  return set;
}

std::string_view MigrationError::kind_name() const {
  switch (kind) {
    case MigrationErrorKind::PartiallyApplied: return "PartiallyApplied";
    case MigrationErrorKind::AppliedButMissing: return "AppliedButMissing";
    case MigrationErrorKind::Modified: return "Modified";
    case MigrationErrorKind::FailedToRun: return "FailedToRun";
    case MigrationErrorKind::DatabaseError: return "DatabaseError";
  }
  return "DatabaseError";
}

std::string MigrationError::text() const {
  switch (kind) {
    case MigrationErrorKind::PartiallyApplied:
      return fmt::format("migration {} is partially applied; fix it and remove its row from the {} table",
                         version, kMigrationHistoryTable);
    case MigrationErrorKind::AppliedButMissing:
      return fmt::format("migration {} was previously applied but is missing from the embedded migrations",
                         version);
    case MigrationErrorKind::Modified:
      return fmt::format("migration {} was previously applied but has been modified", version);
    case MigrationErrorKind::FailedToRun:
      return fmt::format("migration {} failed to run: {}", version, database_error);
    case MigrationErrorKind::DatabaseError:
      return fmt::format("while running migrations: {}", database_error);
  }
  return database_error;
}

// Puts the kind before the text, as in "Modified: migration 2 was previously applied but has been
// modified".
std::string MigrationError::diagnostic() const { return fmt::format("{}: {}", kind_name(), text()); }

std::optional<MigrationError> run_migrations(DbPool& pool) {
  // One lease spans the whole run, so the lock is held from the first check to the last migration.
  auto lease = pool.acquire();
  if (!lease) return database_failure(lease.error());
  return run_migrations(lease->connection());
}

std::optional<MigrationError> run_migrations(Connection& connection) {
  if (auto created = create_history_table(connection); !created) return database_failure(created.error());

  auto failed = first_failed_version(connection);
  if (!failed) return database_failure(failed.error());
  if (*failed) return versioned(MigrationErrorKind::PartiallyApplied, **failed);

  auto history = read_history(connection);
  if (!history) return database_failure(history.error());
  // The map is sorted, so the lowest unknown version is reported. A history of 1 to 5 against a
  // set of 1 to 4 stops at 5, before anything is applied.
  for (const auto& [version, checksum] : *history) {
    if (!is_known(version)) return versioned(MigrationErrorKind::AppliedButMissing, version);
  }

  // Checksums are compared as the walk reaches them, so with 1 and 3 recorded and 3 changed, 2 is
  // applied before 3 is reported.
  for (const auto& migration : migrations()) {
    auto recorded = history->find(migration.version);
    if (recorded != history->end()) {
      const auto& stored = recorded->second;
      // The form with both ends also compares lengths, so a stored checksum that is too short or
      // empty counts as modified.
      if (!std::equal(stored.begin(), stored.end(), migration.checksum.begin(), migration.checksum.end())) {
        return versioned(MigrationErrorKind::Modified, migration.version);
      }
      continue;
    }
    if (auto error = apply(connection, migration)) return error;
  }
  return std::nullopt;
}

}  // namespace gleanary::db

#pragma once
// The schema migrations, embedded in the program, and the run that brings a database up to
// the newest version. The history lives in the table kMigrationHistoryTable.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/sqlite.h"

namespace gleanary::db {

inline constexpr std::string_view kMigrationHistoryTable = "schema_migrations";

using Checksum = std::array<std::uint8_t, 48>;  // SHA-384

struct Migration {
  std::int64_t version;
  std::string description;
  std::string_view sql;  // exactly as embedded
  Checksum checksum;     // SHA-384 of `sql`
};

// The migration set, in version order 1 to 4.
const std::vector<Migration>& migrations();

enum class MigrationErrorKind { PartiallyApplied, AppliedButMissing, Modified, FailedToRun, DatabaseError };

struct MigrationError {
  MigrationErrorKind kind;
  std::int64_t version = 0;     // all kinds but DatabaseError
  std::string database_error;   // FailedToRun and DatabaseError

  std::string_view kind_name() const;
  // "migration 5 was previously applied but is missing from the embedded migrations", ...
  std::string text() const;
  // The kind's name, ": " and text(); what start-up prints after its fatal message.
  std::string diagnostic() const;
};

// Applies, in order and each in its own transaction, every migration the history lacks;
// refuses a history that contradicts the embedded set. Empty on success.
std::optional<MigrationError> run_migrations(DbPool& pool);
std::optional<MigrationError> run_migrations(Connection& connection);

}  // namespace gleanary::db

#include "db/file_check.h"

#include <string_view>
#include <system_error>

#include "db/sqlite.h"

namespace gleanary::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// The walk reads each page once: a cache of a few pages is reused while it goes, where the
// default one would allocate a new buffer for every page of the file. CHECK constraints judge
// values, not the file's structure, and testing them would cost a third of the walk.
constexpr std::string_view kWalkSettings =
    "PRAGMA cache_size = 16; PRAGMA ignore_check_constraints = ON";

// Frames in the write-ahead log belong to the database until a checkpoint copies them into
// the file, which closing the last connection does. Only an absent or empty log may be
// checkpointed (there is nothing to copy) and removed on close as usual.
bool log_holds_frames(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(path.native() + "-wal"), ec);
  return !ec && size > 0;
}

std::string damage_text() { return database_error_text(SQLITE_CORRUPT, sqlite3_errstr(SQLITE_CORRUPT)); }

}  // namespace

Status check_database_file(const std::filesystem::path& path) {
  const bool keep_log = log_holds_frames(path);
  // Read-write as the pool opens it: a read-only connection could not roll back the journal
  // of a transaction that a crash cut short, and would take that for damage.
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE);
  if (!connection) return std::move(connection).take_error();
  sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
  if (keep_log) sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (auto set = connection->execute_script(kWalkSettings); !set) return set;

  // One finding is enough to refuse the file; the walk stops at it.
  auto check = connection->prepare("PRAGMA quick_check(1)");
  if (!check) return std::move(check).take_error();
  auto row = check->step();
  if (!row) return std::move(row).take_error();
  if (!*row || check->column_text(0) != "ok") return make_error(damage_text());
  return {};
}

}  // namespace gleanary::db

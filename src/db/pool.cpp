#include "db/pool.h"

namespace gleanary::db {
namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(600);
constexpr auto kMaxLifetime = std::chrono::seconds(1800);
constexpr int kBusyTimeoutMs = 5000;
// Room for the page cache and for in-memory sorting, in KiB. SQLite's default (2 MiB) is less
// than a table of ten thousand projects or the sort of ten thousand runs: past it every list
// re-reads the file and the sort spills to temporary files.
constexpr std::string_view kCacheSize = "PRAGMA cache_size = -16384";

}  // namespace

Result<Connection> open_pool_connection(const std::filesystem::path& path) {
  // No SQLITE_OPEN_CREATE: only the set-up step creates the database file.
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
  if (!connection) return connection;
  sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
  if (auto on = connection->execute_script("PRAGMA foreign_keys = ON"); !on) {
    return std::move(on).take_error();
  }
  if (auto sized = connection->execute_script(kCacheSize); !sized) {
    return std::move(sized).take_error();
  }
  // Read the schema now so that a file that is no database fails when opened, not later.
  if (auto read = connection->execute_script("SELECT count(*) FROM sqlite_master"); !read) {
    return std::move(read).take_error();
  }
  return connection;
}

Result<std::shared_ptr<DbPool>> DbPool::open(const std::filesystem::path& path) {
  auto pool = std::make_shared<DbPool>(path);
  auto connection = open_pool_connection(path);
  if (!connection) return std::move(connection).take_error();
  const auto now = Clock::now();
  pool->idle_ = Idle{std::move(*connection), now, now};
  return pool;
}

Result<Connection> DbPool::open_connection() const { return open_pool_connection(path_); }

Result<DbPool::Lease> DbPool::acquire() {
  lock_.lock();
  const auto now = Clock::now();
  if (idle_) {
    Idle idle = std::move(*idle_);
    idle_.reset();
    if (now - idle.returned < kIdleTimeout && now - idle.opened < kMaxLifetime) {
      current_opened_ = idle.opened;
      return Lease(this, std::move(idle.connection));
    }
    // Too old or idle too long: it closes here and a fresh one replaces it.
  }
  auto connection = open_connection();
  if (!connection) {
    lock_.unlock();
    return std::move(connection).take_error();
  }
  current_opened_ = now;
  return Lease(this, std::move(*connection));
}

void DbPool::give_back(Connection connection) {
  idle_ = Idle{std::move(connection), current_opened_, Clock::now()};
  lock_.unlock();
}

DbPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}

DbPool::Lease::~Lease() {
  if (pool_) pool_->give_back(std::move(connection_));
}

}  // namespace gleanary::db

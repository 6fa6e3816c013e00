#pragma once
// The shared database handle. One first-come-first-served lock guards the connections: a
// database command acquires a lease before its first statement and drops it after its
// last, so two commands never interleave.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/result.h"
#include "db/fifo_lock.h"
#include "db/sqlite.h"

namespace gleanary::db {

class DbPool {
 public:
  // Opens one connection at once (foreign keys on, 5 s busy wait, the file must exist and
  // be a database) and keeps it for the first lease.
  static Result<std::shared_ptr<DbPool>> open(const std::filesystem::path& path);

  // The lock and one connection, returned to the pool on destruction.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    Connection& connection() { return connection_; }
    sqlite3* handle() const { return connection_.handle(); }

   private:
    friend class DbPool;
    Lease(DbPool* pool, Connection connection) : pool_(pool), connection_(std::move(connection)) {}
    DbPool* pool_ = nullptr;
    Connection connection_;
  };

  // Waits its turn, then hands out a connection (reusing the idle one unless it has been
  // idle for 10 minutes or open for 30). Fails with the database's text when a new
  // connection cannot be opened; the lock is then released again.
  Result<Lease> acquire();

  // Callers queued behind the current holder (for diagnostics and tests).
  std::size_t waiting() const { return lock_.waiting(); }

  const std::filesystem::path& path() const { return path_; }

  explicit DbPool(std::filesystem::path path) : path_(std::move(path)) {}

 private:
  using Clock = std::chrono::steady_clock;
  struct Idle {
    Connection connection;
    Clock::time_point opened;
    Clock::time_point returned;
  };

  Result<Connection> open_connection() const;
  void give_back(Connection connection);

  std::filesystem::path path_;
  FifoLock lock_;
  // Touched only by the lock holder.
  std::optional<Idle> idle_;
  Clock::time_point current_opened_{};
};

// Opens one connection with the pool's connection settings.
Result<Connection> open_pool_connection(const std::filesystem::path& path);

}  // namespace gleanary::db

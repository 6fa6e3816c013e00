/*
 * Checks how the pool hands out access to the database: a held lease makes other callers queue,
 * waiters are served in order of arrival, and dropping a lease lets the next one in. The ordering
 * test uses real threads on the file that SetUp creates. Opening a pool on an absent file fails
 * instead of creating it.
 */
#include "db/pool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "db/db_helpers.h"
#include "support/temp_home.h"

namespace gleanary::db {
namespace {

using test::exec;
using test::value;

class PoolTest : public ::testing::Test {
 protected:
  // The file has to exist before DbPool::open. seq grows with each insert and so records the order
  // in which the waiters got through.
  void SetUp() override {
    path_ = home_.path() / "pool.db";
    auto created = test::open_file(path_);
    exec(created, "CREATE TABLE arrivals (seq INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)");
  }

  testing::TempHome home_;
  std::filesystem::path path_;
};

TEST_F(PoolTest, WaitersAreServedInArrivalOrder) {
  auto pool = DbPool::open(path_);
  ASSERT_TRUE(pool.ok()) << pool.error();
  std::vector<std::thread> waiters;
  {
    auto held = (*pool)->acquire();
    ASSERT_TRUE(held.ok());
    for (const char* name : {"first", "second", "third"}) {
      const std::size_t queued_before = (*pool)->waiting();
      // name is captured by value because the loop variable moves on while the thread still waits.
      waiters.emplace_back([&, name] {
        auto lease = (*pool)->acquire();
        ASSERT_TRUE(lease.ok());
        auto insert = lease->connection().prepare("INSERT INTO arrivals (name) VALUES (?1)");
        ASSERT_TRUE(insert.ok());
        ASSERT_TRUE(insert->bind_text(1, name).ok());
        ASSERT_TRUE(insert->run().ok());
      });
      // Let this waiter join the queue before the next one asks.
      while ((*pool)->waiting() == queued_before) std::this_thread::yield();
    }
    // The holder's own work is not disturbed while three wait.
    EXPECT_EQ(value(held->connection(), "SELECT count(*) FROM arrivals"), "0");
  }
  // Joining has to come after the block above, whose end releases the lease the waiters need.
  for (auto& t : waiters) t.join();
  auto lease = (*pool)->acquire();
  EXPECT_EQ(test::rows(lease->connection(), "SELECT name FROM arrivals ORDER BY seq"),
            (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(PoolTest, EveryConnectionEnforcesForeignKeysAndNeverCreatesTheFile) {
  auto pool = DbPool::open(path_);
  ASSERT_TRUE(pool.ok());
  {
    auto lease = (*pool)->acquire();
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(value(lease->connection(), "PRAGMA foreign_keys"), "1");
  }
  auto missing = DbPool::open(home_.path() / "absent.db");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "error returned from database: (code: 14) unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "absent.db"));
}

TEST_F(PoolTest, LeaseReleasesTheLockWhenDropped) {
  auto pool = DbPool::open(path_);
  ASSERT_TRUE(pool.ok());
  for (int i = 0; i < 3; ++i) {
    auto lease = (*pool)->acquire();
    ASSERT_TRUE(lease.ok());
    // Both the moved-from lease and the new one are destroyed at the end of a pass; the next
    // acquire() would hang if the lock were still held.
    auto moved = std::move(*lease);  // a moved lease still releases exactly once
    EXPECT_EQ(value(moved.connection(), "SELECT 1"), "1");
  }
  EXPECT_EQ((*pool)->waiting(), 0u);
}

}  // namespace
}  // namespace gleanary::db

#pragma once
// A ticket lock: holders are served strictly in the order in which they asked.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gleanary::db {

class FifoLock {
 public:
  void lock();
  void unlock();
  // How many callers are queued behind the current holder.
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace gleanary::db

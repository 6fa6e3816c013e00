#include "db/fifo_lock.h"

namespace gleanary::db {

void FifoLock::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  if (ticket == now_serving_) return;
  ++waiting_;
  turn_.wait(guard, [&] { return now_serving_ == ticket; });
  --waiting_;
}

void FifoLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++now_serving_;
  }
  // Every waiter checks its own ticket; only the next one proceeds.
  turn_.notify_all();
}

std::size_t FifoLock::waiting() const {
  std::lock_guard guard(mutex_);
  return waiting_;
}

}  // namespace gleanary::db

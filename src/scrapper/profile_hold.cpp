/*
 * Polls a file lock beside the browser profile until the lock is free, the run is cancelled or the
 * limit passes. The lock object itself becomes the hold, so the profile is freed when the last
 * reference is dropped.
 */
#include "scrapper/profile_hold.h"

#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_lock.h"
#include "scrapper/session_setup.h"

namespace gleanary::scrapper {
namespace {

using Clock = std::chrono::steady_clock;

// Short enough that a freed profile or a cancel is noticed at once, as people count it.
constexpr std::chrono::milliseconds kPollInterval{100};

bool is_cancelled(const ProfileWait& wait) {
  return wait.cancel && wait.cancel->load(std::memory_order_relaxed);
}

}  // namespace

std::filesystem::path profile_lock_path() {
  std::filesystem::path path = browser_profile_dir();
  path += ".lock";
  return path;
}

Result<ProfileHold> hold_profile(const ProfileWait& wait) {
  const auto path = profile_lock_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return make_error(ec.message());
  const auto deadline = Clock::now() + wait.limit;
  bool waiting = false;
  while (true) {
    // The answer has two layers: an error ends the wait, while an empty value means another holder
    // and leads to the next poll.
    auto lock = platform::FileLock::try_lock(path);
    if (!lock) return std::move(lock).take_error();
    if (*lock) return ProfileHold(std::make_shared<platform::FileLock>(std::move(**lock)));
    if (!waiting) {
      waiting = true;
      if (wait.on_wait) wait.on_wait();
    }
    // Tested after the lock attempt, so a free profile is taken even when the flag is already set
    // or the limit is zero.
    if (is_cancelled(wait)) return make_error(std::string(kWaitCancelled));
    if (Clock::now() >= deadline) {
      return make_error("Timed out waiting for the browser another run is using");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace gleanary::scrapper

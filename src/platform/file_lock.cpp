/*
 * Takes and releases an flock by opening and closing a file descriptor that the FileLock owns.
 * Moving hands the descriptor on and leaves -1 behind, so the lock is released once.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace gleanary::platform {

Result<std::optional<FileLock>> FileLock::try_lock(const std::filesystem::path& path) {
  // Close-on-exec: a browser started while the lock is held must not keep it alive.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(std::error_code(errno, std::generic_category()).message());
  int taken;
  do {
    taken = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken == 0) return std::optional<FileLock>(FileLock(fd));
  // Saved first, because close() may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return std::optional<FileLock>();
  return make_error(std::error_code(error, std::generic_category()).message());
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is released before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace gleanary::platform

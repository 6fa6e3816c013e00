#pragma once
// An exclusive lock that every holder honours, in this process or another: flock(2) on a lock
// file. The lock belongs to the open file, so two holders in one process exclude each other
// too, and it ends with its descriptor, even when the holding process is killed.
#include <filesystem>
#include <optional>

#include "common/result.h"

namespace gleanary::platform {

class FileLock {
 public:
  // Opens `path` (creating it when missing, never following a link) and takes the lock without
  // waiting. Empty when another holder has it; the operating system's text when the file
  // cannot be opened.
  static Result<std::optional<FileLock>> try_lock(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();  // releases the lock

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace gleanary::platform

#pragma once
// Opening files and folders for a caller that may reach only some paths. Whatever a path names
// can change between a check and an open (a file swapped for a link or a pipe), so the
// decision is taken on what was opened: the descriptor's real path and its type. Nothing
// here waits on a pipe or a device, or follows a link swapped in for the last component.
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace gleanary::platform {

// A descriptor closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Whether the caller may reach the real, fully resolved path of what was opened.
using PathDecision = std::function<bool(const std::filesystem::path& real)>;

// What an open gave: the descriptor, or why there is none. `refused` when the decision said
// no (nothing was read, written or created there); else `error` holds the system's error.
struct Opened {
  UniqueFd fd;
  std::filesystem::path real;  // the real path the decision was taken on
  bool refused = false;
  std::error_code error;

  explicit operator bool() const { return fd.valid(); }
};

enum class FileMode {
  kRead,         // an existing file, for reading
  kWrite,        // an existing file, for writing
  kWriteCreate,  // for writing, made (empty) when absent
  kAppendCreate  // for appending, made when absent
};

// A regular file at `path` (an absolute path whose folders are already resolved). A folder is
// "Is a directory", any other kind of file "Invalid argument"; a link in the last component
// is "Too many levels of symbolic links". Nothing is truncated here.
Opened open_file(const std::filesystem::path& path, FileMode mode, const PathDecision& allowed);

// The folder at `path`, for listing it.
Opened open_directory(const std::filesystem::path& path, const PathDecision& allowed);

// The folder holding the entry `path` names (the entry itself is not followed or opened), for
// the *at() calls on that entry by its file name. The decision is on the folder's real path
// joined with the entry's name.
Opened open_parent(const std::filesystem::path& path, const PathDecision& allowed);

// The real path of an open descriptor; empty when it cannot be told.
std::filesystem::path real_path(int fd);

}  // namespace gleanary::platform

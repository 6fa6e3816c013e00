#include "platform/file_open.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace gleanary::platform {
namespace {

namespace fs = std::filesystem;

Opened failed(int error) {
  Opened o;
  o.error = std::error_code(error, std::generic_category());
  return o;
}

std::string fd_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The last component, also of a path given with a trailing separator.
fs::path entry_name(const fs::path& path) {
  return path.has_filename() ? path.filename() : path.parent_path().filename();
}

fs::path entry_folder(const fs::path& path) {
  return path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
}

// Keeps `fd` when the decision allows its real path.
Opened decided(UniqueFd fd, const PathDecision& allowed) {
  Opened o;
  o.real = real_path(fd.get());
  if (o.real.empty() || !allowed(o.real)) {
    o.refused = true;
    return o;
  }
  o.fd = std::move(fd);
  return o;
}

// As `decided`, for a file this call just made: a refused one is removed again, so a refusal
// leaves nothing behind. Only when the name still holds that very file.
Opened decided_new(int folder, const std::string& name, UniqueFd fd, const PathDecision& allowed) {
  struct stat made {};
  const bool known = ::fstat(fd.get(), &made) == 0;
  Opened o = decided(std::move(fd), allowed);
  struct stat now {};
  if (o.refused && known && ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
    ::unlinkat(folder, name.c_str(), 0);
  }
  return o;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path real_path(int fd) {
  char buffer[PATH_MAX + 16];
  const ssize_t n = ::readlink(fd_link(fd).c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  // An entry removed or replaced since it was opened: where it was still decides.
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  // Pipes, sockets and anonymous files have no path at all.
  if (text.empty() || text.front() != '/') return {};
  return text;
}

Opened open_parent(const fs::path& path, const PathDecision& allowed) {
  const fs::path name = entry_name(path);
  if (name.empty() || name == "." || name == "..") return failed(EINVAL);
  // O_PATH: the folder is only a place to work from, never read.
  UniqueFd dir(::open(entry_folder(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return failed(errno);
  Opened o;
  const fs::path folder = real_path(dir.get());
  o.real = folder / name;
  if (folder.empty() || !allowed(o.real)) {
    o.refused = true;
    return o;
  }
  o.fd = std::move(dir);
  return o;
}

Opened open_file(const fs::path& path, FileMode mode, const PathDecision& allowed) {
  Opened parent = open_parent(path, allowed);
  if (!parent) return parent;
  const std::string name = entry_name(path).string();
  const bool creates = mode == FileMode::kWriteCreate || mode == FileMode::kAppendCreate;
  int access = mode == FileMode::kRead ? O_RDONLY : O_WRONLY;
  if (mode == FileMode::kAppendCreate) access |= O_APPEND;

  // Each pass either decides or sees the entry change under it; a few passes are plenty.
  for (int pass = 0; pass < 4; ++pass) {
    // The entry itself, opened without following it or starting any device or pipe.
    UniqueFd place(::openat(parent.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!place.valid()) {
      if (errno != ENOENT || !creates) return failed(errno);
      // O_EXCL: only a new regular file, in the folder already decided on, is ever made.
      UniqueFd made(::openat(parent.fd.get(), name.c_str(),
                             access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
      if (made.valid()) return decided_new(parent.fd.get(), name, std::move(made), allowed);
      if (errno == EEXIST) continue;
      return failed(errno);
    }
    struct stat st {};
    if (::fstat(place.get(), &st) != 0) return failed(errno);
    if (S_ISLNK(st.st_mode)) return failed(ELOOP);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(EINVAL);
    // Opened through the descriptor: the very file just looked at, whatever the name now is.
    UniqueFd file(::open(fd_link(place.get()).c_str(), access | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) {
      if (errno == ENOENT) continue;
      return failed(errno);
    }
    return decided(std::move(file), allowed);
  }
  return failed(EAGAIN);
}

Opened open_directory(const fs::path& path, const PathDecision& allowed) {
  Opened parent = open_parent(path, allowed);
  if (!parent) return parent;
  const std::string name = entry_name(path).string();
  UniqueFd dir(::openat(parent.fd.get(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!dir.valid()) return failed(errno);
  return decided(std::move(dir), allowed);
}

}  // namespace gleanary::platform

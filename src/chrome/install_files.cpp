#include "chrome/install_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace gleanary::chrome {
namespace fs = std::filesystem;

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A temporary file beside `path`, removed unless committed.
class TempBeside {
 public:
  explicit TempBeside(const fs::path& path) : name_((path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string()) {
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  ~TempBeside() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && error_ == 0) unlink(name_.c_str());
  }
  int fd() const { return fd_; }
  int error() const { return error_; }

  Status commit(const fs::path& path, mode_t mode) {
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) return make_error(strerror(errno));
    int rc = close(fd_);
    fd_ = -1;
    if (rc != 0) return make_error(strerror(errno));
    if (rename(name_.c_str(), path.c_str()) != 0) return make_error(strerror(errno));
    committed_ = true;
    return {};
  }

 private:
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace

Status replace_file_with_bytes(const fs::path& path, std::string_view bytes, mode_t mode) {
  TempBeside temp(path);
  if (temp.fd() < 0) return make_error(strerror(temp.error()));
  if (auto s = write_all(temp.fd(), bytes); !s) return s;
  return temp.commit(path, mode);
}

Status replace_file_with_copy(const fs::path& from, const fs::path& path, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return make_error(strerror(errno));
  TempBeside temp(path);
  if (temp.fd() < 0) {
    close(in);
    return make_error(strerror(temp.error()));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(in);
      return make_error(strerror(e));
    }
    if (n == 0) break;
    if (auto s = write_all(temp.fd(), std::string_view(buf, static_cast<size_t>(n))); !s) {
      close(in);
      return s;
    }
  }
  close(in);
  return temp.commit(path, mode);
}

}  // namespace gleanary::chrome

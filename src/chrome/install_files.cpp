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

Error system_error(int error) { return make_error(strerror(error)); }

}  // namespace

TempFileBeside::TempFileBeside(const fs::path& path)
    : path_(path), name_((path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string()) {
  fd_ = mkostemp(name_.data(), O_CLOEXEC);
  if (fd_ < 0) error_ = errno;
}

TempFileBeside::~TempFileBeside() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && error_ == 0) unlink(name_.c_str());
}

Status TempFileBeside::created() const {
  if (fd_ < 0 && error_ != 0) return system_error(error_);
  return {};
}

Status TempFileBeside::write(std::string_view bytes) {
  if (fd_ < 0) return system_error(error_ != 0 ? error_ : EBADF);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status TempFileBeside::commit(mode_t mode) {
  if (fd_ < 0) return system_error(error_ != 0 ? error_ : EBADF);
  if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) return system_error(errno);
  int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) return system_error(errno);
  if (rename(name_.c_str(), path_.c_str()) != 0) return system_error(errno);
  committed_ = true;
  return {};
}

Status replace_file_with_bytes(const fs::path& path, std::string_view bytes, mode_t mode) {
  TempFileBeside temp(path);
  if (auto s = temp.write(bytes); !s) return s;
  return temp.commit(mode);
}

Status replace_file_with_copy(const fs::path& from, const fs::path& path, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return system_error(errno);
  TempFileBeside temp(path);
  char buf[65536];
  Status copied = temp.created();
  while (copied) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) copied = system_error(errno);
    if (n <= 0) break;
    copied = temp.write(std::string_view(buf, static_cast<size_t>(n)));
  }
  close(in);
  if (!copied) return copied;
  return temp.commit(mode);
}

}  // namespace gleanary::chrome

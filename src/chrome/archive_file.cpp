#include "chrome/archive_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace gleanary::chrome {
namespace fs = std::filesystem;

namespace {

Error write_failure(int error) { return make_error(fmt::format("Failed to write file: {}", strerror(error))); }

}  // namespace

ArchiveFile::ArchiveFile(fs::path path) : path_(std::move(path)) {}

ArchiveFile::~ArchiveFile() { discard(); }

void ArchiveFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) unlink(temp_name_.c_str());
  temp_name_.clear();
}

Status ArchiveFile::open() {
  discard();
  std::string name = (path_.parent_path() / ("." + path_.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return make_error(fmt::format("Failed to create file: {}", strerror(errno)));
  fd_ = fd;
  temp_name_ = std::move(name);
  return {};
}

Status ArchiveFile::write(std::string_view bytes) {
  if (fd_ < 0) return write_failure(EBADF);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_failure(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status ArchiveFile::commit() {
  if (fd_ < 0) return write_failure(EBADF);
  if (fchmod(fd_, 0644) != 0) return write_failure(errno);
  int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) return write_failure(errno);
  if (rename(temp_name_.c_str(), path_.c_str()) != 0) return write_failure(errno);
  temp_name_.clear();
  return {};
}

}  // namespace gleanary::chrome

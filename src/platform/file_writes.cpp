#include "platform/file_writes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <fstream>

namespace gleanary::platform {
namespace fs = std::filesystem;

namespace {

Error system_error(int error) { return make_error(strerror(error)); }

// The umask without changing it (umask(2) would, for every thread at once).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  return 022;
}

// The longest name the file system takes in `folder`.
std::size_t name_limit(const fs::path& folder) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// ".{name}.XXXXXX", the name shortened as far as needed to stay within the name limit, so
// every name the target may have gets its temporary file. The cut falls between characters.
std::string temp_name(const fs::path& path) {
  constexpr std::string_view kSuffix = ".XXXXXX";
  std::string name = path.filename().string();
  const std::size_t room = name_limit(path.parent_path()) - 1 - kSuffix.size();
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + std::string(kSuffix);
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

TempFileBeside::TempFileBeside(const fs::path& path)
    : path_(path), name_((path.parent_path() / temp_name(path)).string()) {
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
  return write_all(fd_, bytes);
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

Status replace_file(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  // Said before anything is written; a rename would only say "Not a directory".
  if (exists && S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!mode) mode = exists && S_ISREG(st.st_mode) ? st.st_mode & 07777 : 0666 & ~current_umask();
  TempFileBeside temp(path);
  if (auto s = temp.write(bytes); !s) return s;
  return temp.commit(*mode);
}

Status append_to_file(const fs::path& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return system_error(error);
  }
  Status written = write_all(fd, bytes);
  if (written && fsync(fd) != 0) written = system_error(errno);
  // A cut-off record would corrupt every later read of the file: take the whole write back.
  if (!written) {
    const int rc = ftruncate(fd, st.st_size);
    (void)rc;  // the write's own error is the one to report
  }
  if (close(fd) != 0 && written) written = system_error(errno);
  return written;
}

}  // namespace gleanary::platform

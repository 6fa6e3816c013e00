#include "platform/file_read.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

namespace gleanary::platform {
namespace {

Error system_error(int error) { return make_error(strerror(error)); }

Error too_large(std::size_t max_bytes) {
  return make_error(fmt::format("file larger than {} bytes", max_bytes));
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer before the type is known.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return system_error(errno);
  return read_open_file(file.fd, max_bytes);
}

Result<std::string> read_open_file(int fd, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return make_error("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large(max_bytes);

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  // The size may change while we read: read to the end, one byte past the bound at most. A full
  // buffer is grown only once a small read shows the file did grow: growing it to find the end
  // would copy the whole file and touch as much memory again.
  char probe[4096];
  for (;;) {
    const bool full = used == bytes.size();
    ssize_t n = full ? ::read(fd, probe, sizeof probe)
                     : ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) break;
    if (full) {
      if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large(max_bytes);
      bytes.resize(std::min(max_bytes + 1, std::max(bytes.size() * 2, bytes.size() + sizeof probe)));
      std::copy_n(probe, n, bytes.data() + used);
    }
    used += static_cast<std::size_t>(n);
  }
  if (used > max_bytes) return too_large(max_bytes);
  bytes.resize(used);
  return bytes;
}

}  // namespace gleanary::platform

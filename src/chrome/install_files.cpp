/*
 * Puts new content at a path, either from bytes in memory or by copying another file piece by
 * piece into a temporary file that is committed at the end.
 */
#include "chrome/install_files.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace gleanary::chrome {
namespace fs = std::filesystem;

Status replace_file_with_bytes(const fs::path& path, std::string_view bytes, mode_t mode) {
  return platform::replace_file(path, bytes, mode);
}

Status replace_file_with_copy(const fs::path& from, const fs::path& path, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return make_error(strerror(errno));
  TempFileBeside temp(path);
  char buf[65536];
  Status copied = temp.created();
  // A failed creation, read or write ends the loop with copied holding the error, and commit is
  // then never reached.
  while (copied) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) copied = make_error(strerror(errno));
    if (n <= 0) break;
    copied = temp.write(std::string_view(buf, static_cast<size_t>(n)));
  }
  close(in);
  if (!copied) return copied;
  return temp.commit(mode);
}

}  // namespace gleanary::chrome

#include "chrome/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "chrome/driver_candidates.h"

namespace gleanary::chrome {
namespace fs = std::filesystem;

namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// The entry's name as a path inside the extraction folder, or none when it would leave it.
std::optional<fs::path> contained_name(const char* name) {
  if (!name || !*name || name[0] == '/') return std::nullopt;
  fs::path relative;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    relative /= part;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

const char* entry_name(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 ? utf8 : archive_entry_pathname(entry);
}

Status write_entry(archive* a, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return make_error(fmt::format("Failed to create parent directory: {}", ec.message()));
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(fmt::format("Failed to create output file: {}", strerror(errno)));
  char buf[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      close(fd);
      return make_error(fmt::format("Failed to extract file: {}", archive_text(a)));
    }
    for (la_ssize_t done = 0; done < n;) {
      ssize_t w = write(fd, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        int e = errno;
        close(fd);
        return make_error(fmt::format("Failed to extract file: {}", strerror(e)));
      }
      done += w;
    }
  }
  if (close(fd) != 0) return make_error(fmt::format("Failed to extract file: {}", strerror(errno)));
  return {};
}

}  // namespace

Status unpack_zip(const fs::path& zip, const fs::path& into) {
  std::error_code ec;
  fs::remove_all(into, ec);
  if (!ec) fs::create_directories(into, ec);
  if (ec) return make_error(fmt::format("Failed to create extract directory: {}", ec.message()));

  int fd = open(zip.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(fmt::format("Failed to open zip file: {}", strerror(errno)));
  ArchivePtr a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_fd(a.get(), fd, 65536) != ARCHIVE_OK) {
    std::string why = archive_text(a.get());
    close(fd);
    return make_error(fmt::format("Failed to read zip archive: {}", why));
  }

  Status result;
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      result = make_error(fmt::format(fmt::runtime(first ? "Failed to read zip archive: {}" : "Failed to read zip entry: {}"),
                                      archive_text(a.get())));
      break;
    }
    auto relative = contained_name(entry_name(entry));
    if (!relative) continue;
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      fs::create_directories(into / *relative, ec);
      if (ec) {
        result = make_error(fmt::format("Failed to create directory: {}", ec.message()));
        break;
      }
      continue;
    }
    // Links, devices and hard links are never written: only plain files leave the archive.
    if (type != AE_IFREG || archive_entry_hardlink(entry)) continue;
    result = write_entry(a.get(), into / *relative);
    if (!result) break;
  }
  a.reset();
  close(fd);
  return result;
}

Result<fs::path> find_file_recursive(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return make_error(fmt::format("Failed to read directory: {}", ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    std::error_code type_ec;
    auto status = entry.symlink_status(type_ec);
    if (type_ec) return make_error(fmt::format("Failed to read directory entry: {}", type_ec.message()));
    if (fs::is_regular_file(status) && entry.path().filename() == name) return entry.path();
    if (fs::is_directory(status)) {
      // A failure inside a sub-folder only means the driver is not there.
      if (auto found = find_file_recursive(entry.path(), name)) return found;
    }
  }
  if (ec) return make_error(fmt::format("Failed to read directory entry: {}", ec.message()));
  return make_error(fmt::format("File not found: {}", name));
}

Result<fs::path> find_chromedriver_in_dir(const fs::path& dir) {
  return find_file_recursive(dir, get_chromedriver_filename());
}

}  // namespace gleanary::chrome

#include "chrome/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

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

Error too_many_entries(const UnpackLimits& limits) {
  return make_error(fmt::format("Failed to read zip archive: more than {} entries", limits.max_entries));
}

Error too_large(const UnpackLimits& limits) {
  return make_error(fmt::format("Failed to extract file: archive unpacks to more than {} bytes", limits.max_bytes));
}

Error too_many_folders(const UnpackLimits& limits) {
  return make_error(
      fmt::format("Failed to create directory: archive unpacks to more than {} folders", limits.max_entries));
}

// The zip file, read entry by entry.
class ZipReader {
 public:
  explicit ZipReader(const fs::path& zip) {
    fd_ = open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      status_ = make_error(fmt::format("Failed to open zip file: {}", strerror(errno)));
      return;
    }
    archive_read_support_format_zip(a_.get());
    if (archive_read_open_fd(a_.get(), fd_, 65536) != ARCHIVE_OK) {
      status_ = make_error(fmt::format("Failed to read zip archive: {}", archive_text(a_.get())));
    }
  }
  ~ZipReader() {
    a_.reset();
    if (fd_ >= 0) close(fd_);
  }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const Status& opened() const { return status_; }
  archive* handle() { return a_.get(); }

  // The next entry's header; nullptr after the last.
  Result<archive_entry*> next() {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a_.get(), &entry);
    const bool first = first_;
    first_ = false;
    if (rc == ARCHIVE_EOF) return static_cast<archive_entry*>(nullptr);
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      return make_error(fmt::format(fmt::runtime(first ? "Failed to read zip archive: {}" : "Failed to read zip entry: {}"),
                                    archive_text(a_.get())));
    }
    return entry;
  }

 private:
  int fd_ = -1;
  ArchivePtr a_{archive_read_new(), archive_read_free};
  Status status_;
  bool first_ = true;
};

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

// What an entry puts below the extraction folder; none for what is never written.
struct Target {
  fs::path relative;
  bool folder = false;
};

std::optional<Target> target_of(archive_entry* entry) {
  auto relative = contained_name(entry_name(entry));
  if (!relative) return std::nullopt;
  auto type = archive_entry_filetype(entry);
  if (type == AE_IFDIR) return Target{*relative, true};
  // Links, devices and hard links are never written: only plain files leave the archive.
  if (type != AE_IFREG || archive_entry_hardlink(entry)) return std::nullopt;
  return Target{*relative, false};
}

// The distinct folders that the archive's names make below the extraction folder, each
// named one by one or implied by a deeper name. A folder is known by a hash of its path, taken
// part by part, so a name thousands of folders deep costs its length and not its square.
class FolderTally {
 public:
  // Adds the folders `target` makes; false once there are more than `most`.
  bool add(const Target& target, std::size_t most) {
    std::uint64_t hash = kOffset;
    const fs::path folder = target.folder ? target.relative : target.relative.parent_path();
    for (const auto& part : folder) {
      for (unsigned char c : "/" + part.string()) {
        hash = (hash ^ c) * kPrime;
      }
      if (seen_.insert(hash).second && seen_.size() > most) return false;
    }
    return true;
  }

 private:
  // 64-bit FNV-1a.
  static constexpr std::uint64_t kOffset = 14695981039346656037ull;
  static constexpr std::uint64_t kPrime = 1099511628211ull;
  std::unordered_set<std::uint64_t> seen_;
};

// Refuses by the headers alone, before a byte is written: too many entries or folders, or
// files whose announced sizes add up past the limit. Sizes can lie, and the writing counts
// again; so does the making of folders.
Status check_headers(const fs::path& zip, const UnpackLimits& limits) {
  ZipReader reader(zip);
  if (!reader.opened()) return reader.opened();
  std::size_t entries = 0;
  std::uint64_t announced = 0;
  FolderTally folders;
  for (;;) {
    auto entry = reader.next();
    if (!entry) return std::move(entry).take_error();
    if (!*entry) return {};
    if (++entries > limits.max_entries) return too_many_entries(limits);
    auto target = target_of(*entry);
    if (target && !folders.add(*target, limits.max_entries)) return too_many_folders(limits);
    if (!target || target->folder || !archive_entry_size_is_set(*entry)) continue;
    auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(*entry)));
    if (size > limits.max_bytes - announced) return too_large(limits);
    announced += size;
  }
}

// Makes the folders below the extraction folder one at a time, counting each one made, so
// that no archive makes more than the limit allows whatever its headers said.
class FolderMaker {
 public:
  FolderMaker(const fs::path& into, const UnpackLimits& limits) : into_(into), limits_(limits) {}

  // `relative` and its missing parents. A failure of the system is told after `step`.
  Status make(const fs::path& relative, std::string_view step) {
    std::vector<fs::path> missing;
    for (fs::path folder = relative; !folder.empty() && !is_folder(into_ / folder);
         folder = folder.parent_path()) {
      missing.push_back(folder);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (++made_ > limits_.max_entries) return too_many_folders(limits_);
      if (mkdir((into_ / *it).c_str(), 0777) != 0 && errno != EEXIST) {
        return make_error(fmt::format("{}: {}", step, strerror(errno)));
      }
    }
    return {};
  }

 private:
  static bool is_folder(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  const fs::path& into_;
  const UnpackLimits& limits_;
  std::size_t made_ = 0;
};

// `left` is what may still be written over the whole archive.
Status write_entry(archive* a, const fs::path& target, std::uint64_t& left, const UnpackLimits& limits) {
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
    if (static_cast<std::uint64_t>(n) > left) {
      close(fd);
      return too_large(limits);
    }
    left -= static_cast<std::uint64_t>(n);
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

Status extract_all(const fs::path& zip, const fs::path& into, const UnpackLimits& limits) {
  ZipReader reader(zip);
  if (!reader.opened()) return reader.opened();
  std::uint64_t left = limits.max_bytes;
  FolderMaker folders(into, limits);
  for (;;) {
    auto entry = reader.next();
    if (!entry) return std::move(entry).take_error();
    if (!*entry) return {};
    auto target = target_of(*entry);
    if (!target) continue;
    if (target->folder) {
      if (auto s = folders.make(target->relative, "Failed to create directory"); !s) return s;
      continue;
    }
    if (auto s = folders.make(target->relative.parent_path(), "Failed to create parent directory"); !s) return s;
    if (auto s = write_entry(reader.handle(), into / target->relative, left, limits); !s) return s;
  }
}

}  // namespace

Status unpack_zip(const fs::path& zip, const fs::path& into, const UnpackLimits& limits) {
  std::error_code ec;
  fs::remove_all(into, ec);
  if (!ec) fs::create_directories(into, ec);
  if (ec) return make_error(fmt::format("Failed to create extract directory: {}", ec.message()));
  Status result = check_headers(zip, limits);
  if (result) result = extract_all(zip, into, limits);
  // Half an archive is of no use to anyone and may be most of a disk.
  if (!result) fs::remove_all(into, ec);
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

/*
 * Carries out disk operations under a file scope and turns failures into worded errors. Paths are
 * opened through the platform helpers with decision(scope), and the work then goes through the
 * resulting descriptor, so a later change of the path does not redirect it. Making, removing and
 * renaming act on the parent folder's descriptor plus the last name of the path. Files being
 * replaced are opened first and emptied afterwards. create_file and open_lines move their
 * descriptor into a shared object, which write_handle, truncate_handle and next_line then use
 * without asking the scope again.
 */
#include "shell/plugins/fs_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_read.h"
#include "shell/base/page_limits.h"

namespace gleanary::shell {
namespace fs_ops {
namespace {

using platform::FileMode;
using platform::Opened;

// Reads errno as it stands, so it must be called before anything else that could change it. An
// errno of 0 gives a code that tests false.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The callback holds the scope by reference and must not outlive it; the callers here use it up
// within one open call.
platform::PathDecision decision(const FsScope& scope) {
  return [&scope](const Path& real) { return scope.covers(real); };
}

Error not_opened(const char* what, const Target& target, const Opened& opened) {
  // from_path in image.cpp recognises a refusal by how this text begins, so the two must change
  // together. A refusal shows the path as given, other failures the resolved one.
  if (opened.refused) return make_error(fmt::format("forbidden path: {}", target.given));
  return io_error(what, target.path, opened.error);
}

// A path ending in a slash has an empty filename, so its parent supplies the name: "/a/b/" gives
// "b", as "/a/b" does. The *at calls below need this single name.
std::string name_of(const Path& path) {
  return (path.has_filename() ? path.filename() : path.parent_path().filename()).string();
}

// write may take fewer bytes than asked, so the rest is offered again from `done`; a call
// interrupted by a signal is repeated. On an error the bytes already written stay in the file.
std::error_code write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Error too_large(const char* what, const Path& path, std::size_t limit) {
  // The shift turns bytes into MiB and drops any remainder: 10485760 >> 20 is 10. A limit that is
  // not a whole number of MiB would be shown too low.
  return make_error(fmt::format("failed to {} at path: {} with error: {} is larger than the {} MiB limit",
                                "read file", path.string(), what, limit >> 20));
}

}  // namespace

Error io_error(const char* what, const Path& path, std::error_code ec) {
  return make_error(
      fmt::format("failed to {} at path: {} with error: {}", what, path.string(), ec.message()));
}

Result<std::string> read_bytes(const FsScope& scope, const Target& target, std::size_t limit) {
  Opened file = platform::open_file(target.path, FileMode::kRead, decision(scope));
  if (!file) return not_opened("open file", target, file);
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) return io_error("read file", target.path, last_error());
  // Refuses by the reported size before reading anything. The limit is passed on to the read as
  // well, because a file can grow after fstat and some, such as those under /proc, report a size
  // of 0.
  if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large("file", target.path, limit);
  auto bytes = platform::read_open_file(file.fd.get(), limit);
  if (!bytes) {
    return make_error(fmt::format("failed to read file at path: {} with error: {}",
                                  target.path.string(), bytes.error()));
  }
  return bytes;
}

// A file shorter than `size` is no error: the result is cut to what was read, and an empty file
// gives an empty string. Room for the full `size` is made up front.
Result<std::string> read_head(const FsScope& scope, const Target& target, std::size_t size) {
  Opened file = platform::open_file(target.path, FileMode::kRead, decision(scope));
  if (!file) return not_opened("open file", target, file);
  std::string head(size, '\0');
  std::size_t used = 0;
  while (used < size) {
    const ssize_t n = ::read(file.fd.get(), head.data() + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error("read file", target.path, last_error());
    // A short read alone does not mean the end of the file; only 0 does.
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  head.resize(used);
  return head;
}

// The bytes go straight into the target file, so a failure midway leaves the part written so far,
// and without `append` the earlier content is already gone.
Status write_bytes(const FsScope& scope, const Target& target, const std::string& bytes,
                   bool append) {
  Opened file = platform::open_file(
      target.path, append ? FileMode::kAppendCreate : FileMode::kWriteCreate, decision(scope));
  if (!file) return not_opened("open file", target, file);
  // Emptied only once the file is known to be the one allowed.
  if (!append && ::ftruncate(file.fd.get(), 0) != 0) {
    return io_error("write file", target.path, last_error());
  }
  if (auto ec = write_all(file.fd.get(), bytes.data(), bytes.size())) {
    return io_error("write file", target.path, ec);
  }
  return {};
}

Status copy_file(const FsScope& scope, const Target& from, const Target& to) {
  Opened in = platform::open_file(from.path, FileMode::kRead, decision(scope));
  if (!in) return not_opened("copy file", from, in);
  Opened out = platform::open_file(to.path, FileMode::kWriteCreate, decision(scope));
  if (!out) return not_opened("copy file", to, out);
  // Both files are described through their open descriptors, so the comparison below is about the
  // files that will really be read and written. Two different paths can reach one file, for
  // instance through a hard link. The inode number counts only together with the device, since
  // another file system may use the same number.
  struct stat in_st {}, out_st {};
  if (::fstat(in.fd.get(), &in_st) != 0 || ::fstat(out.fd.get(), &out_st) != 0) {
    return io_error("copy file", from.path, last_error());
  }
  // Emptying the target would empty the source too.
  if (in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
    return io_error("copy file", from.path, std::make_error_code(std::errc::file_exists));
  }
  if (::ftruncate(out.fd.get(), 0) != 0) return io_error("copy file", from.path, last_error());
  std::vector<char> chunk(std::size_t{1} << 20);
  // Copies at most 1 MiB per round, so memory use does not grow with the file. Each chunk is fully
  // written before the next read overwrites it.
  for (;;) {
    const ssize_t n = ::read(in.fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error("copy file", from.path, last_error());
    if (n == 0) break;
    if (auto ec = write_all(out.fd.get(), chunk.data(), static_cast<std::size_t>(n))) {
      return io_error("copy file", from.path, ec);
    }
  }
  ::fchmod(out.fd.get(), in_st.st_mode & 07777);
  return {};
}

Result<json::Value> read_dir(const FsScope& scope, const Target& target) {
  Opened dir = platform::open_directory(target.path, decision(scope));
  if (!dir) return not_opened("read directory", target, dir);
  DIR* stream = ::fdopendir(dir.fd.get());
  // A failed fdopendir does not take the descriptor, so `dir` must still own it here; it is
  // released only after success, or it would be closed twice.
  if (stream == nullptr) return io_error("read directory", target.path, last_error());
  dir.fd.release();  // the stream owns it now
  struct Entry {
    std::string name;
    mode_t mode;
  };
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(stream)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // Describes the entry itself: a link is a link, whatever it points at.
    struct stat st {};
    const mode_t mode =
        ::fstatat(::dirfd(stream), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0;
    entries.push_back({e->d_name, mode});
  }
  const std::error_code failed = last_error();
  ::closedir(stream);
  if (failed) return io_error("read directory", target.path, failed);
  // readdir promises no order. Names compare byte by byte, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  json::Value list = json::Value::array();
  for (const Entry& e : entries) {
    // The flags come from the entry's own mode: a link to a folder has only isSymlink set, and a
    // socket, pipe or device has none of the three.
    list.push_back({{"name", e.name},
                    {"isDirectory", S_ISDIR(e.mode)},
                    {"isFile", S_ISREG(e.mode)},
                    {"isSymlink", S_ISLNK(e.mode)}});
  }
  return list;
}

Status make_dir(const FsScope& scope, const Target& target, bool recursive) {
  if (recursive) {
    // Folders above the one allowed are made as before; only the last is decided on.
    std::error_code ignored;
    // A failure here is not reported on its own: if the parent is still missing, open_parent fails
    // next and gives the reason.
    std::filesystem::create_directories(target.path.parent_path(), ignored);
  }
  Opened parent = platform::open_parent(target.path, decision(scope));
  if (!parent) return not_opened("create directory", target, parent);
  const std::string name = name_of(target.path);
  // The process's umask takes bits away from 0777; with 022 the folder gets 0755.
  if (::mkdirat(parent.fd.get(), name.c_str(), 0777) == 0) return {};
  // Kept before fstatat, which may overwrite errno; the final error must tell why mkdirat failed.
  // last_error only reads errno, so the EEXIST test still sees mkdirat's value.
  const std::error_code ec = last_error();
  struct stat st {};
  // A folder that is already there counts as success only for a recursive call. A file or a link
  // of that name does not, even a link to a folder.
  if (recursive && errno == EEXIST &&
      ::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode)) {
    return {};
  }
  return io_error("create directory", target.path, ec);
}

Status remove_entry(const FsScope& scope, const Target& target) {
  Opened parent = platform::open_parent(target.path, decision(scope));
  if (!parent) return not_opened("remove", target, parent);
  const std::string name = name_of(target.path);
  if (::unlinkat(parent.fd.get(), name.c_str(), 0) == 0) return {};
  // Linux answers EISDIR when a folder is unlinked as a file, and only then is it removed as a
  // folder. That works for an empty one; otherwise errno now holds the second call's reason, which
  // is the one reported.
  if (errno == EISDIR && ::unlinkat(parent.fd.get(), name.c_str(), AT_REMOVEDIR) == 0) return {};
  return io_error("remove", target.path, last_error());
}

// The scope decides on both parent folders before anything moves. renameat replaces an existing
// file at the new name and fails across file systems, as nothing is copied here. A failed rename
// names only the old path.
Status rename_entry(const FsScope& scope, const Target& from, const Target& to) {
  Opened from_dir = platform::open_parent(from.path, decision(scope));
  if (!from_dir) return not_opened("rename", from, from_dir);
  Opened to_dir = platform::open_parent(to.path, decision(scope));
  if (!to_dir) return not_opened("rename", to, to_dir);
  if (::renameat(from_dir.fd.get(), name_of(from.path).c_str(), to_dir.fd.get(),
                 name_of(to.path).c_str()) != 0) {
    return io_error("rename", from.path, last_error());
  }
  return {};
}

Status truncate_file(const FsScope& scope, const Target& target, std::uint64_t length) {
  Opened file = platform::open_file(target.path, FileMode::kWrite, decision(scope));
  if (!file) return not_opened("truncate file", target, file);
  // A length beyond the file's end extends it with zero bytes. One too large for off_t turns
  // negative in the cast, and ftruncate rejects it.
  if (::ftruncate(file.fd.get(), static_cast<off_t>(length)) != 0) {
    return io_error("truncate file", target.path, last_error());
  }
  return {};
}

Result<std::shared_ptr<FileHandle>> create_file(const FsScope& scope, const Target& target) {
  Opened file = platform::open_file(target.path, FileMode::kWriteCreate, decision(scope));
  if (!file) return not_opened("create file", target, file);
  if (::ftruncate(file.fd.get(), 0) != 0) return io_error("create file", target.path, last_error());
  // The descriptor moves into the handle, so the file stays open after this returns, for as long
  // as the handle keeps it.
  return std::make_shared<FileHandle>(std::move(file.fd));
}

// write_all writes everything or fails, so the count returned equals bytes.size(). Writing
// continues at the descriptor's current offset, and the error has no path because the handle
// stores none.
Result<std::uint64_t> write_handle(FileHandle& file, const std::string& bytes) {
  if (auto ec = write_all(file.fd.get(), bytes.data(), bytes.size())) {
    return make_error(fmt::format("failed to write file: {}", ec.message()));
  }
  return static_cast<std::uint64_t>(bytes.size());
}

Status truncate_handle(FileHandle& file, std::uint64_t length) {
  // ftruncate does not move the descriptor's offset. After 10 bytes written and a cut to 4, the
  // offset is still 10.
  if (::ftruncate(file.fd.get(), static_cast<off_t>(length)) != 0) {
    return make_error(fmt::format("failed to truncate file: {}", last_error().message()));
  }
  return {};
}

Result<std::shared_ptr<LineReader>> open_lines(const FsScope& scope, const Target& target) {
  Opened file = platform::open_file(target.path, FileMode::kRead, decision(scope));
  if (!file) return not_opened("open file", target, file);
  // No content is read yet; next_line makes the buffer on its first call.
  auto reader = std::make_shared<LineReader>();
  reader->path = target.path;
  reader->fd = std::move(file.fd);
  return reader;
}

namespace {

// Both the size of the reader's buffer and the most read into it at once; next_line and
// measure_line share that buffer, so they must use the same value.
constexpr std::size_t kLineChunk = std::size_t{1} << 20;

// Up to `size` bytes at `at`; fewer only at the end of the file.
ssize_t read_at(int fd, char* into, std::size_t size, std::uint64_t at) {
  std::size_t done = 0;
  while (done < size) {
    // pread takes an explicit offset and leaves the descriptor's own alone, so the position in the
    // file is kept solely in the reader's fields.
    const ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The length of the line at `at` whose first `known` bytes hold no end of line, and whether
// one ends it; looked for through the buffer without keeping the line, so a line past the
// limit is refused before any room is made for it.
Result<std::pair<std::uint64_t, bool>> measure_line(LineReader& reader, std::uint64_t at,
                                                    std::uint64_t known) {
  std::uint64_t length = known;
  for (;;) {
    // Overwrites the read-ahead buffer, so next_line must discard used and filled afterwards. The
    // search starts past the `known` bytes: with 300 known and a newline at index 200 of this
    // chunk, the length is 500.
    const ssize_t n = read_at(reader.fd.get(), reader.buffer.get(), kLineChunk, at + length);
    if (n < 0) return io_error("read file", reader.path, last_error());
    const auto* newline =
        static_cast<const char*>(std::memchr(reader.buffer.get(), '\n', static_cast<std::size_t>(n)));
    length += newline ? static_cast<std::uint64_t>(newline - reader.buffer.get())
                      : static_cast<std::uint64_t>(n);
    // Checked after each chunk, so the search stops at most one chunk past the limit. The newline
    // is not counted, and a line of exactly the limit passes.
    if (length > kPageReadLimit) return too_large("line", reader.path, kPageReadLimit);
    if (newline) return std::pair{length, true};
    if (n == 0) return std::pair{length, false};
  }
}

}  // namespace

Result<json::Value> next_line(LineReader& reader) {
  if (!reader.failure.empty()) return make_error(reader.failure);
  if (!reader.buffer) reader.buffer = std::make_unique_for_overwrite<char[]>(kLineChunk);
  // Stores the message, so the check at the top repeats it on later calls instead of reading on
  // from an uncertain position.
  auto fail = [&reader](Error error) {
    reader.failure = error.message;
    return error;
  };
  // Everything read ahead is handed out, so the buffer moves on by its full length. At the end of
  // the file nothing is stored, so a later call reads at the same offset again and finds lines
  // added since.
  if (reader.used == reader.filled) {
    reader.buffer_at += reader.filled;
    reader.used = reader.filled = 0;
    const ssize_t n = read_at(reader.fd.get(), reader.buffer.get(), kLineChunk, reader.buffer_at);
    if (n < 0) return fail(io_error("read file", reader.path, last_error()));
    if (n == 0) return json::Value(nullptr);
    reader.filled = static_cast<std::size_t>(n);
  }
  const char* start = reader.buffer.get() + reader.used;
  const std::size_t left = reader.filled - reader.used;
  std::string line;
  if (const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left))) {
    line.assign(start, newline);
    // Steps over the newline too. With "ab\ncd" in the buffer, the first call returns "ab" and
    // sets used to 3; "cd" has no newline and takes the other branch at offset 3 with 2 bytes
    // known.
    reader.used += line.size() + 1;
  } else {
    // The line goes on past what is read ahead: measured first, then read whole.
    const std::uint64_t at = reader.buffer_at + reader.used;
    auto measured = measure_line(reader, at, left);
    if (!measured) return fail(std::move(measured).take_error());
    const auto [length, ended] = *measured;
    line.resize(static_cast<std::size_t>(length));
    const ssize_t n = read_at(reader.fd.get(), line.data(), line.size(), at);
    if (n < 0) return fail(io_error("read file", reader.path, last_error()));
    // The file may have become shorter since it was measured, so only the bytes really read are
    // kept.
    line.resize(static_cast<std::size_t>(n));
    // The next call starts after the line and its newline, if there was one. In the "ab\ncd"
    // example this is 3 + 2 + 0 = 5, where the next read finds the end and gives null.
    reader.buffer_at = at + length + (ended ? 1 : 0);
    reader.used = reader.filled = 0;
  }
  // Drops one carriage return, so files with "\r\n" ends read like the others. An empty line comes
  // back as an empty string, distinct from the null at the end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return json::Value(std::move(line));
}

}  // namespace fs_ops
}  // namespace gleanary::shell

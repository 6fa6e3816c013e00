#pragma once
// The file plugin's work on disk. Each path was first allowed by the scope; the scope decides
// again on what is actually opened (see platform/file_open.h), so a path changed in between
// reaches nothing outside it. Every failure reads "failed to {what} at path: {path} with
// error: {reason}", a refusal "forbidden path: {path}".
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "platform/file_open.h"
#include "shell/base/page_limits.h"
#include "shell/base/permissions.h"
#include "shell/base/resource_table.h"

namespace gleanary::shell {

// A file the page opened for writing.
struct FileHandle : Resource {
  explicit FileHandle(platform::UniqueFd descriptor) : fd(std::move(descriptor)) {}
  platform::UniqueFd fd;
};

// A text file the page reads one line at a time.
struct LineReader : Resource {
  std::filesystem::path path;
  platform::UniqueFd fd;
  std::unique_ptr<char[]> buffer;  // read ahead: [used, filled) is not yet handed out
  std::uint64_t buffer_at = 0;     // the file offset of the buffer's first byte
  std::size_t used = 0;
  std::size_t filled = 0;
  std::string failure;  // once a line fails, every later call answers the same
};

namespace fs_ops {

using Path = std::filesystem::path;

// A path the scope allowed at first sight.
struct Target {
  std::string given;  // as the page wrote it
  Path path;          // resolved by the scope
};

Error io_error(const char* what, const Path& path, std::error_code ec);

// The whole file, up to `limit` (a whole number of MiB).
Result<std::string> read_bytes(const FsScope& scope, const Target& target,
                               std::size_t limit = kPageReadLimit);
// The file's first bytes, at most `size`, opened and decided on as read_bytes does.
Result<std::string> read_head(const FsScope& scope, const Target& target, std::size_t size);
Status write_bytes(const FsScope& scope, const Target& target, const std::string& bytes,
                   bool append);
Status copy_file(const FsScope& scope, const Target& from, const Target& to);
Result<json::Value> read_dir(const FsScope& scope, const Target& target);
Status make_dir(const FsScope& scope, const Target& target, bool recursive);
// A file (or an empty folder); the entry itself when it is a link.
Status remove_entry(const FsScope& scope, const Target& target);
Status rename_entry(const FsScope& scope, const Target& from, const Target& to);
Status truncate_file(const FsScope& scope, const Target& target, std::uint64_t length);
Result<std::shared_ptr<FileHandle>> create_file(const FsScope& scope, const Target& target);
Result<std::uint64_t> write_handle(FileHandle& file, const std::string& bytes);
Status truncate_handle(FileHandle& file, std::uint64_t length);
Result<std::shared_ptr<LineReader>> open_lines(const FsScope& scope, const Target& target);
// The next line without its end of line; null at the end. A line longer than the read limit
// is refused.
Result<json::Value> next_line(LineReader& reader);

}  // namespace fs_ops
}  // namespace gleanary::shell

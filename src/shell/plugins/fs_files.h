#pragma once
// The file plugin's work on disk, each path already allowed by the scope. Every failure
// reads "failed to {what} at path: {path} with error: {reason}".
#include <filesystem>
#include <fstream>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "shell/resources/resource_table.h"

namespace gleanary::shell {

// A file the page opened for writing.
struct FileHandle : Resource {
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  ~FileHandle() override;
  int fd;
};

// A text file the page reads one line at a time.
struct LineReader : Resource {
  std::ifstream in;
};

namespace fs_ops {

using Path = std::filesystem::path;

Error io_error(const char* what, const Path& path, std::error_code ec);

Result<std::string> read_bytes(const Path& path);
Status write_bytes(const Path& path, const std::string& bytes, bool append);
Result<json::Value> read_dir(const Path& path);
Status make_dir(const Path& path, bool recursive);
// A file (or an empty folder); the entry itself when it is a link.
Status remove_entry(const Path& path);
Status truncate_file(const Path& path, std::uint64_t length);
Result<std::shared_ptr<FileHandle>> create_file(const Path& path);
Result<std::uint64_t> write_handle(FileHandle& file, const std::string& bytes);
Status truncate_handle(FileHandle& file, std::uint64_t length);
Result<std::shared_ptr<LineReader>> open_lines(const Path& path);
// The next line without its end of line; null at the end.
json::Value next_line(LineReader& reader);

}  // namespace fs_ops
}  // namespace gleanary::shell

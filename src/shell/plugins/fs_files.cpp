#include "shell/plugins/fs_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace gleanary::shell {

FileHandle::~FileHandle() { ::close(fd); }

namespace fs_ops {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Files only: a folder cannot be read as one, and a pipe or device could block the window for
// as long as nothing is at its other end. Absent is fine when `may_create`.
std::error_code not_a_file(const Path& path, bool may_create) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    return may_create ? std::error_code() : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
  if (!std::filesystem::is_regular_file(status)) return std::make_error_code(std::errc::invalid_argument);
  return {};
}

}  // namespace

Error io_error(const char* what, const Path& path, std::error_code ec) {
  return make_error(
      fmt::format("failed to {} at path: {} with error: {}", what, path.string(), ec.message()));
}

Result<std::string> read_bytes(const Path& path) {
  if (auto ec = not_a_file(path, false)) return io_error("open file", path, ec);
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error("open file", path, last_error());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return io_error("read file", path, last_error());
  return bytes;
}

Status write_bytes(const Path& path, const std::string& bytes, bool append) {
  if (auto ec = not_a_file(path, true)) return io_error("open file", path, ec);
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) return io_error("open file", path, last_error());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return io_error("write file", path, last_error());
  return {};
}

Result<json::Value> read_dir(const Path& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return io_error("read directory", path, ec);
  std::vector<std::filesystem::directory_entry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error("read directory", path, ec);
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  json::Value list = json::Value::array();
  for (const auto& e : entries) {
    // Describes the entry itself: a link is a link, whatever it points at.
    const auto status = e.symlink_status(ec);
    list.push_back({{"name", e.path().filename().string()},
                    {"isDirectory", std::filesystem::is_directory(status)},
                    {"isFile", std::filesystem::is_regular_file(status)},
                    {"isSymlink", std::filesystem::is_symlink(status)}});
  }
  return list;
}

Status make_dir(const Path& path, bool recursive) {
  std::error_code ec;
  if (recursive) {
    std::filesystem::create_directories(path, ec);
  } else if (!std::filesystem::create_directory(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (ec) return io_error("create directory", path, ec);
  return {};
}

Status remove_entry(const Path& path) {
  std::error_code ec;
  if (!std::filesystem::remove(path, ec) && !ec) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) return io_error("remove", path, ec);
  return {};
}

Status truncate_file(const Path& path, std::uint64_t length) {
  std::error_code ec;
  std::filesystem::resize_file(path, length, ec);
  if (ec) return io_error("truncate file", path, ec);
  return {};
}

Result<std::shared_ptr<FileHandle>> create_file(const Path& path) {
  if (auto ec = not_a_file(path, true)) return io_error("create file", path, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return io_error("create file", path, last_error());
  return std::make_shared<FileHandle>(fd);
}

Result<std::uint64_t> write_handle(FileHandle& file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(fmt::format("failed to write file: {}", last_error().message()));
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint64_t>(done);
}

Status truncate_handle(FileHandle& file, std::uint64_t length) {
  if (::ftruncate(file.fd, static_cast<off_t>(length)) != 0) {
    return make_error(fmt::format("failed to truncate file: {}", last_error().message()));
  }
  return {};
}

Result<std::shared_ptr<LineReader>> open_lines(const Path& path) {
  if (auto ec = not_a_file(path, false)) return io_error("open file", path, ec);
  auto reader = std::make_shared<LineReader>();
  reader->in.open(path, std::ios::binary);
  if (!reader->in) return io_error("open file", path, last_error());
  return reader;
}

json::Value next_line(LineReader& reader) {
  std::string line;
  if (!std::getline(reader.in, line)) return nullptr;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace fs_ops
}  // namespace gleanary::shell

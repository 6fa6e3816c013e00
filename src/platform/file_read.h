#pragma once
// Reading a whole file that the program keeps for itself (a record, a settings file). A link
// to a device or a pipe, or a file grown past any sane size, must not hang the caller or fill
// its memory: only regular files are read, and only up to a bound.
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace gleanary::platform {

// Enough for any record the program writes by a wide margin.
inline constexpr std::size_t kRecordFileLimit = 4u << 20;

// The whole of the regular file at `path` (links followed), at most `max_bytes` long. The
// error is the system's text ("No such file or directory", "Is a directory"), "not a regular
// file" for a device, pipe or socket, or "file larger than {} bytes".
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The same for a file already open for reading, from where its offset stands.
Result<std::string> read_open_file(int fd, std::size_t max_bytes);

}  // namespace gleanary::platform

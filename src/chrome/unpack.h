#pragma once
// Unpacking the driver archive and finding the driver in what was unpacked.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace gleanary::chrome {

// Empties `into` (nothing stale may be installed later), then writes the archive's folders
// and regular files below it. Entries with absolute names, ".." parts, links or devices
// are skipped. Stored, deflate, bzip2 and zstd entries are read; CRCs are checked.
Status unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& into);

// Depth-first search of `dir` for a regular file named exactly `name`.
Result<std::filesystem::path> find_file_recursive(const std::filesystem::path& dir,
                                                  const std::string& name);

// find_file_recursive with the driver's file name.
Result<std::filesystem::path> find_chromedriver_in_dir(const std::filesystem::path& dir);

}  // namespace gleanary::chrome

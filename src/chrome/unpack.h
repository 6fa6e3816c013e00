#pragma once
// Unpacking the driver archive and finding the driver in what was unpacked.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace gleanary::chrome {

// What an archive may unpack to. A real driver archive holds a handful of entries and
// unpacks to some tens of megabytes; anything far beyond is a bomb, not a driver.
struct UnpackLimits {
  std::uint64_t max_bytes = 512ull << 20;  // over all files written
  std::size_t max_entries = 10'000;  // and as many folders made, named or implied by a name
};

// Empties `into` (nothing stale may be installed later), then writes the archive's folders
// and regular files below it. Entries with absolute names, ".." parts, links or devices
// are skipped. Stored, deflate, bzip2 and zstd entries are read; CRCs are checked. An
// archive past `limits` is refused (by its headers before anything is written, or when its
// data or folders outgrow them), and on any failure `into` is removed again.
Status unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& into,
                  const UnpackLimits& limits = {});

// Depth-first search of `dir` for a regular file named exactly `name`.
Result<std::filesystem::path> find_file_recursive(const std::filesystem::path& dir,
                                                  const std::string& name);

// find_file_recursive with the driver's file name.
Result<std::filesystem::path> find_chromedriver_in_dir(const std::filesystem::path& dir);

}  // namespace gleanary::chrome

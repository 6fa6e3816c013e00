#pragma once
// Putting a file in place whole: written beside its target, then renamed over it, so a
// failure never leaves half a file and a running driver can be replaced.
#include <filesystem>
#include <string_view>
#include <sys/types.h>

#include "common/result.h"
#include "platform/file_writes.h"

namespace gleanary::chrome {

using platform::TempFileBeside;

// Writes `bytes` to `path` (mode `mode`) through a temporary file in the same folder.
Status replace_file_with_bytes(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Copies `from` to `path` (mode `mode`) through a temporary file in the same folder.
Status replace_file_with_copy(const std::filesystem::path& from, const std::filesystem::path& path,
                              mode_t mode);

}  // namespace gleanary::chrome

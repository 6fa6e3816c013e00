#pragma once
// Putting a file in place whole: written beside its target, then renamed over it, so a
// failure never leaves half a file and a running driver can be replaced.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/result.h"

namespace gleanary::chrome {

// A temporary file beside `path`, renamed over it by commit(); removed unless committed.
// Errors carry the system's text alone, for the caller to place.
class TempFileBeside {
 public:
  explicit TempFileBeside(const std::filesystem::path& path);
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  Status created() const;
  Status write(std::string_view bytes);
  Status commit(mode_t mode);

 private:
  std::filesystem::path path_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Writes `bytes` to `path` (mode `mode`) through a temporary file in the same folder.
Status replace_file_with_bytes(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Copies `from` to `path` (mode `mode`) through a temporary file in the same folder.
Status replace_file_with_copy(const std::filesystem::path& from, const std::filesystem::path& path,
                              mode_t mode);

}  // namespace gleanary::chrome

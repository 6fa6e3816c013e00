#pragma once
// Writes that never leave a file half done: a whole file is written beside its target and
// renamed over it when complete; an append is cut back when it fails. Either way a failed
// write leaves what was there before.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace gleanary::platform {

// Writes all of `bytes` to `fd`, again after a short write or an interruption. Errors carry
// the system's text alone.
Status write_all(int fd, std::string_view bytes);

// A temporary file beside `path` (".{name}.XXXXXX" in the same folder, the name shortened
// when the whole would pass the file system's name limit), renamed over it by commit();
// removed unless committed. Errors carry the system's text alone.
class TempFileBeside {
 public:
  explicit TempFileBeside(const std::filesystem::path& path);
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  Status created() const;
  Status write(std::string_view bytes);
  // Syncs the file, gives it `mode` and renames it over the target.
  Status commit(mode_t mode);

 private:
  std::filesystem::path path_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Replaces `path` with exactly `bytes` through a temporary file beside it. Without `mode` the
// file keeps the permissions of the one it replaces (0666 less the umask when new).
Status replace_file(const std::filesystem::path& path, std::string_view bytes,
                    std::optional<mode_t> mode = std::nullopt);

// Adds `bytes` to the end of the existing file `path`, synced; when any of it fails the file
// is cut back to its length before the call.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace gleanary::platform

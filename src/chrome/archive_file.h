#pragma once
// The driver archive as it arrives: written into a temporary file beside its final name and
// renamed over it only when whole, so a cut-off download never leaves a partial archive and
// the archive is never held in memory.
#include <filesystem>
#include <optional>
#include <string_view>

#include "chrome/http_fetch.h"
#include "chrome/install_files.h"
#include "common/result.h"

namespace gleanary::chrome {

class ArchiveFile : public BodySink {
 public:
  explicit ArchiveFile(std::filesystem::path path);
  ~ArchiveFile() override = default;  // the temporary file goes unless committed
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  Status open() override;                     // "Failed to create file: {}"
  Status write(std::string_view bytes) override;  // "Failed to write file: {}"
  // Puts the whole archive in place under its final name ("Failed to write file: {}").
  Status commit();

 private:
  std::filesystem::path path_;
  std::optional<TempFileBeside> temp_;
};

}  // namespace gleanary::chrome

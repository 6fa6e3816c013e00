/*
 * Streams a download into a temporary file and puts it under its final name on commit. The order
 * is open(), any number of write() calls, then commit(); temp_ is empty until open() succeeds, and
 * the other two answer an error while it is.
 */
#include "chrome/archive_file.h"

#include <string.h>

#include <cerrno>

#include <fmt/format.h>

namespace gleanary::chrome {
namespace fs = std::filesystem;

namespace {

// Reads failed.error(), so call it only with a status that has failed.
Error placed(std::string_view what, const Status& failed) {
  return make_error(fmt::format("Failed to {} file: {}", what, failed.error()));
}

// Writing before open() or after a failed one.
Error not_open() { return make_error(fmt::format("Failed to write file: {}", strerror(EBADF))); }

}  // namespace

ArchiveFile::ArchiveFile(fs::path path) : path_(std::move(path)) {}

Status ArchiveFile::open() {
  temp_.reset();
  temp_.emplace(path_);
  if (auto created = temp_->created(); !created) {
    // Emptying temp_ makes later write() and commit() calls report "not open" instead of using a
    // file that was never created.
    temp_.reset();
    return placed("create", created);
  }
  return {};
}

Status ArchiveFile::write(std::string_view bytes) {
  if (!temp_) return not_open();
  if (auto written = temp_->write(bytes); !written) return placed("write", written);
  return {};
}

Status ArchiveFile::commit() {
  if (!temp_) return not_open();
  if (auto done = temp_->commit(0644); !done) return placed("write", done);
  return {};
}

}  // namespace gleanary::chrome

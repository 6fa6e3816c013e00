#pragma once
// The structural check of an existing database file, made before anything writes to it: a
// write into a damaged b-tree spreads the damage and the file can no longer be recovered.
#include <filesystem>

#include "common/result.h"

namespace gleanary::db {

// Walks every page of the file (SQLite's quick_check) on a connection of its own that writes
// nothing, and leaves the file and its write-ahead log as they were found. Fails with the
// database's error text: "error returned from database: (code: 11) database disk image is
// malformed" for damage the walk reports, the text of the failing read otherwise.
Status check_database_file(const std::filesystem::path& path);

}  // namespace gleanary::db

#pragma once
// Finds, seeds or creates the database file, opens the pool and migrates it.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "common/result.h"
#include "db/pool.h"

namespace gleanary::db {

struct DatabaseSetupOptions {
  std::ostream* out = &std::cout;  // progress lines
  std::ostream* err = &std::cerr;  // the one failure line
  // Stands for the executable's own path when looking for the sample database; by default
  // /proc/self/exe is asked.
  std::optional<std::filesystem::path> executable_path;
  // Walk the whole file for damage before the first write. Off only to measure what the
  // walk costs.
  bool check_file = true;
};

// The database set-up. On failure the error text is the diagnostic that start-up prints
// after "Failed to initialize database: ": the configuration message, the database's
// error text, or the migration error's kind and text.
Result<std::shared_ptr<DbPool>> init_database(const DatabaseSetupOptions& options = {});

// <roaming>/Gleanary/database
std::filesystem::path database_folder(const std::filesystem::path& roaming);
// The executable's folder joined with "scraper.db"; "./scraper.db" when the path is unknown.
std::filesystem::path sample_database_path(const Result<std::filesystem::path>& executable);
// "sqlite:" and the path as text (invalid UTF-8 becomes U+FFFD), backslashes made slashes.
std::string database_url(const std::filesystem::path& database_path);

}  // namespace gleanary::db

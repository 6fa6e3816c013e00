/*
 * Gets the database file in place at start-up and returns a migrated pool on it. init_database
 * makes the folder, then the file (a copy of the sample or a new one), runs the optional check,
 * opens the pool and applies the migrations. The order matters: the pool won't create a missing
 * file, and the migrations need the pool. The first failing step ends the set-up with its error,
 * except that a sample that can't be copied only leads to a new database.
 */
#include "db/setup.h"


#include <algorithm>
#include <system_error>

#include "common/utf8.h"
#include "db/file_check.h"
#include "db/migrations.h"
#include "db/sqlite.h"
#include "platform/folders.h"
#include "platform/path_search.h"

namespace gleanary::db {
namespace {

// Flushes after each line, so the progress is visible even when a later step stops the start-up.
void line(std::ostream& stream, const std::string& text) { stream << text << std::endl; }

// A new database starts in write-ahead-log mode; the setting stays in the file.
Status create_database(const std::filesystem::path& path) {
  // The file gets no tables here; the schema comes from run_migrations.
  auto connection = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!connection) return std::move(connection).take_error();
  // Only files created here are switched. A copied sample or an existing database keeps the
  // journal mode it was saved with.
  return connection->execute_script("PRAGMA journal_mode = WAL");
}

// Copies the sample when there is one; false when the database still has to be created.
bool seed_from_sample(const std::filesystem::path& database, const DatabaseSetupOptions& options) {
  // A path given in the options wins over the platform's answer. A failed lookup is passed on as
  // it is, and sample_database_path turns it into a fallback.
  Result<std::filesystem::path> executable =
      options.executable_path ? Result<std::filesystem::path>(*options.executable_path)
                              : platform::executable_path();
  const std::filesystem::path sample = sample_database_path(executable);
  if (!platform::path_exists(sample)) {
    line(*options.out, "No sample database found, creating new one");
    return false;
  }
  line(*options.out, "Copying sample database from: " + sample.string());
  std::error_code ec;
  // Without an overwrite option copy_file refuses an existing target, and with `ec` it reports
  // failure there instead of throwing.
  std::filesystem::copy_file(sample, database, ec);
  if (!ec) return true;
  line(*options.out, "Failed to copy sample database: " + ec.message() + ", creating new one");
  return false;
}

}  // namespace

std::filesystem::path database_folder(const std::filesystem::path& roaming) {
  return roaming / "Gleanary" / "database";
}

std::filesystem::path sample_database_path(const Result<std::filesystem::path>& executable) {
  // Relative to the current working directory, since the program's own folder is unknown.
  if (!executable) return "./scraper.db";
  return executable->parent_path() / "scraper.db";
}

// Turns C:\Data\scraper.db into sqlite:C:/Data/scraper.db. Here it serves only the printed line;
// the pool opens the plain path.
std::string database_url(const std::filesystem::path& database_path) {
  std::string text = lossy_utf8(database_path.native());
  std::replace(text.begin(), text.end(), '\\', '/');
  return "sqlite:" + text;
}

Result<std::shared_ptr<DbPool>> init_database(const DatabaseSetupOptions& options) {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return make_error("Failed to get user data directory");

  const std::filesystem::path folder = database_folder(*roaming);
  std::error_code ec;
  // A folder that already exists is no error, so later starts pass through here too.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    line(*options.err, "Failed to create app data directory " + folder.string() + ": " + ec.message());
    return make_error("Failed to create app data directory: " + ec.message());
  }

  const std::filesystem::path database = folder / "scraper.db";
  line(*options.out, "Using database path: " + database.string());
  const bool exists = platform::path_exists(database);
  line(*options.out, std::string("Database exists: ") + (exists ? "true" : "false"));

  // The sample is tried only when no file exists, so user data is never replaced by it.
  if (!exists && !seed_from_sample(database, options)) {
    if (auto created = create_database(database); !created) return std::move(created).take_error();
  }

  line(*options.out, "Database URL: " + database_url(database));

  // Before the pool and the migrations write anything: damage found later would already
  // have been written into.
  if (options.check_file) {
    if (auto checked = check_database_file(database); !checked) return std::move(checked).take_error();
  }

  auto pool = DbPool::open(database);
  if (!pool) return pool;
  {
    // The block returns the lease before run_migrations gets the pool. The lock has one holder at
    // a time, so acquiring there with this lease still held would wait forever.
    auto lease = (*pool)->acquire();
    if (!lease) return std::move(lease).take_error();
    // Repeats what open_pool_connection has already set on this connection; the setting isn't
    // stored in the file.
    if (auto on = lease->connection().execute_script("PRAGMA foreign_keys = ON"); !on) {
      return std::move(on).take_error();
    }
  }
  // A value here means failure; an empty optional is success.
  if (auto failed = run_migrations(**pool)) return make_error(failed->diagnostic());
  return pool;
}

}  // namespace gleanary::db

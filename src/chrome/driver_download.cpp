/*
 * Installs a driver in a chain of steps that stops at the first error: fetch the index, choose a
 * build, stream the archive to disk, unpack it, copy the driver into place and write the record.
 * One lock spans the whole chain, because the working files have fixed names in a shared folder.
 * The detection in front of it only supplies the browser version.
 */
#include "chrome/driver_download.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "chrome/archive_file.h"
#include "chrome/driver_candidates.h"
#include "chrome/http_fetch.h"
#include "chrome/install_files.h"
#include "chrome/unpack.h"
#include "chrome/version_index.h"
#include "common/time.h"
#include "json/text_parser.h"
#include "logging/console.h"

namespace gleanary::chrome {
using logging::console_line;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The size limit is 64 * 1,048,576 = 67,108,864 bytes, or 64 MiB.
constexpr FetchLimits kIndexLimits{30s, 64u << 20};
// A real driver archive is about 10 MB.
constexpr FetchLimits kArchiveLimits{15min, 64u << 20};

Result<json::Value> fetch_index() {
  FetchResult fetched = http_get(driver_index_url(), kIndexLimits);
  if (fetched.failure && fetched.failure->stage == FetchFailure::Stage::kRequest) {
    return make_error(fmt::format("Failed to fetch ChromeDriver versions: {}", fetched.failure->message));
  }
  // A failure after the request stage shares its prefix with bad JSON, so both read as an unusable
  // response.
  if (fetched.failure) {
    return make_error(fmt::format("Failed to parse versions response: {}", fetched.failure->message));
  }
  auto index = json::parse_text(fetched.body);
  if (!index) return make_error(fmt::format("Failed to parse versions response: {}", index.error()));
  return index;
}

// Removes the downloaded archive and its unpacked tree when it goes out of scope; a failure
// to remove is of no consequence to the installation.
struct WorkingFiles {
  fs::path zip;
  fs::path extracted;
  ~WorkingFiles() {
    // The error_code overloads matter here: an exception leaving a destructor would end the
    // program.
    std::error_code ec;
    fs::remove(zip, ec);
    fs::remove_all(extracted, ec);
  }
};

// Streams the archive to disk; on any failure no part of it is left behind.
Status download_archive(const std::string& url, const fs::path& zip) {
  ArchiveFile file(zip);
  auto failure = http_get_into(url, kArchiveLimits, file);
  // The file is committed only after a fetch without failure; the other paths return with it
  // uncommitted.
  if (!failure) return file.commit();
  switch (failure->stage) {
    case FetchFailure::Stage::kRequest:
      return make_error(fmt::format("Failed to start download: {}", failure->message));
    case FetchFailure::Stage::kBody:
      return make_error(fmt::format("Failed to download file: {}", failure->message));
    // This case only leaves the switch, so the sink's own message is returned without a prefix.
    case FetchFailure::Stage::kSink:
      break;
  }
  return make_error(failure->message);
}

// Call with the download lock held, as two runs would write to the same zip and extracted paths.
Result<records::ChromeDriverInstallation> download_locked(const app::AppHandle& app,
                                                          const std::string& chrome_version) {
  console_line(fmt::format("Looking for ChromeDriver for Chrome version: {}", chrome_version));
  auto index = fetch_index();
  if (!index) return std::move(index).take_error();
  auto build = choose_driver_build(*index, chrome_version);
  if (!build) return std::move(build).take_error();

  // The folder is asked for, and created if missing, only once a build has been chosen.
  auto dir = get_chromedriver_dir(app);
  if (!dir) return std::move(dir).take_error();
  fs::path zip = *dir / "chromedriver.zip";
  fs::path extracted = *dir / "extracted";
  // Whatever the outcome, the working files go: a failed install leaves the folder as it was.
  WorkingFiles working{zip, extracted};
  if (auto s = download_archive(build->url, zip); !s) return std::move(s).take_error();
  if (auto s = unpack_zip(zip, extracted); !s) return std::move(s).take_error();

  auto found = find_chromedriver_in_dir(extracted);
  if (!found) return std::move(found).take_error();
  fs::path driver = *dir / get_chromedriver_filename();
  // The copy must be made before returning, since `working` then deletes the tree that `found`
  // points into.
  if (auto s = replace_file_with_copy(*found, driver, 0755); !s) {
    return make_error(fmt::format("Failed to move chromedriver: {}", s.error()));
  }

  // Both versions are kept because chromedriver_needs_update compares the browser's exactly, while
  // system_driver_over_record compares the driver's by major version.
  records::ChromeDriverInstallation record{chrome_version, build->version, driver, now_rfc3339()};
  auto text = record.to_pretty_json();
  if (!text) return make_error(fmt::format("Failed to serialize installation info: {}", text.error()));
  // Written last, so a record is made only for a driver already in place.
  if (auto s = replace_file_with_bytes(*dir / "installation.json", *text, 0644); !s) {
    return make_error(fmt::format("Failed to write installation file: {}", s.error()));
  }

  return record;
}

}  // namespace

Result<records::ChromeDriverInstallation> download_chromedriver(const app::AppHandle& app,
                                                                const std::string& chrome_version) {
  // A second caller waits here and then runs its own full download; it does not take over the
  // first one's result.
  static std::mutex download_lock;
  std::lock_guard<std::mutex> hold(download_lock);
  return download_locked(app, chrome_version);
}

Status download_chromedriver_for_chrome(const app::AppHandle& app, const ChromeProbe& probe) {
  auto detection = detect_chrome(app, probe);
  if (!detection) return std::move(detection).take_error();
  // Covers a search result whose path does not exist, for which detect_chrome gives an empty
  // detection and no error.
  if (!detection->chrome_found) return make_error("Chrome not installed");
  if (!detection->version) return make_error("Could not determine Chrome version");
  auto installed = download_chromedriver(app, *detection->version);
  if (!installed) return std::move(installed).take_error();
  return {};
}

}  // namespace gleanary::chrome

/*
 * Answers the page's set-up questions by combining what detect_chrome finds with the installation
 * record, the driver folder and the system drivers named by the probe. Each question about Chrome
 * runs the detection afresh, and no result is kept between calls. A missing Chrome is an ordinary
 * answer, whereas a failed detection is handed on as an error. The console lines follow the
 * decisions and do not affect them.
 */
#include "chrome/setup_commands.h"

#include <optional>

#include <fmt/format.h>

#include "chrome/driver_candidates.h"
#include "chrome/distribution_driver.h"
#include "common/utf8.h"
#include "json/failure.h"
#include "logging/console.h"
#include "platform/path_search.h"

namespace gleanary::chrome {
using logging::console_line;

namespace fs = std::filesystem;

namespace {

// None, or Some("…") with the text in debug quotes.
std::string debug_option(const std::optional<std::string>& value) {
  return value ? fmt::format("Some({})", json::debug_quoted(*value)) : "None";
}
std::string debug_option(const std::optional<fs::path>& value) {
  return value ? fmt::format("Some({})", json::debug_quoted(value->native())) : "None";
}

}  // namespace

// A Chrome that was found without a readable version or path still counts as installed, with
// "unknown" or an empty path. When none was found, the untouched record is returned as a success.
Result<records::ChromeInfo> detect_chrome_installation(const app::AppHandle& app,
                                                       const ChromeProbe& probe) {
  console_line("Starting Chrome installation detection command...");
  auto detection = detect_chrome(app, probe);
  if (!detection) {
    console_line(fmt::format("Chrome detection error: {}", detection.error()));
    return std::move(detection).take_error();
  }
  console_line(fmt::format("Chrome detection result: chrome_found={}, version={}, path={}",
                  detection->chrome_found ? "true" : "false", debug_option(detection->version),
                  debug_option(detection->chrome_path)));
  records::ChromeInfo info;
  if (detection->chrome_found) {
    info.version = detection->version.value_or("unknown");
    info.path = detection->chrome_path ? path_text(*detection->chrome_path) : "";
    info.is_installed = true;
    console_line(fmt::format("Returning Chrome info: {}", info.debug_text()));
  } else {
    console_line(fmt::format("Returning no Chrome found: {}", info.debug_text()));
  }
  return info;
}

// Without Chrome the answer is true and no driver is looked at. A Chrome whose version is not
// known is an error here, while get_chromedriver_installation_info carries on with an empty
// version.
Result<bool> check_chromedriver_needs_update(const app::AppHandle& app, const ChromeProbe& probe) {
  auto detection = detect_chrome(app, probe);
  if (!detection) return std::move(detection).take_error();
  if (!detection->chrome_found) return true;
  if (!detection->version) return make_error("Could not determine Chrome version");
  return chromedriver_needs_update(app, *detection->version, probe.system_drivers);
}

// The sources are asked in a fixed order and the first that answers wins: the installation record,
// over which a system driver may be preferred, then a driver file lying in the folder without a
// record, then a distribution driver. If none answers, only the Chrome version and the need for an
// update are filled in.
Result<records::ChromeDriverInstallationInfo> get_chromedriver_installation_info(
    const app::AppHandle& app, const ChromeProbe& probe) {
  console_line("Getting ChromeDriver installation info...");
  auto detection = detect_chrome(app, probe);
  if (!detection) {
    console_line(fmt::format("Error detecting Chrome: {}", detection.error()));
    return std::move(detection).take_error();
  }
  records::ChromeDriverInstallationInfo info;
  if (!detection->chrome_found) {
    console_line("Chrome not found during installation info check");
    // Agrees with check_chromedriver_needs_update, which also says true when there is no Chrome.
    info.needs_update = true;
    return info;
  }
  const std::optional<std::string> chrome = detection->version;
  console_line(fmt::format("Chrome version for installation info: {}", debug_option(chrome)));
  // Run only in the branches that need the comparison; where a system driver is chosen,
  // needs_update is set to false without it.
  auto decide = [&] {
    auto needs = chromedriver_needs_update(app, chrome.value_or(""), probe.system_drivers);
    return needs ? *needs : true;  // a failure here counts as "needs update"
  };

  auto record = read_installation_record(app);
  if (record) {
    console_line(fmt::format("Found ChromeDriver installation: {}", record->debug_text()));
    // This has to come before the recorded driver is judged, since the system driver's own path
    // and version then take the place of the record's.
    if (auto system = system_driver_over_record(*record, chrome.value_or(""), probe.system_drivers)) {
      console_line(fmt::format("Using the system ChromeDriver at: {}", path_text(system->path)));
      info.is_installed = true;
      info.chromedriver_version = system->version;
      info.chrome_version = chrome;
      info.needs_update = false;
      return info;
    }
    bool needs = decide();
    console_line(fmt::format("ChromeDriver needs update: {}", needs ? "true" : "false"));
    // The record can outlast its file, so the disk decides is_installed while the version comes
    // from the record. After the file is deleted, the page is given a version together with
    // is_installed false.
    info.is_installed = platform::path_exists(record->chromedriver_path);
    info.chromedriver_version = record->chromedriver_version;
    info.chrome_version = chrome;
    info.needs_update = needs;
    return info;
  }
  // A record that cannot be read does not end the question; its error is only logged, and the
  // search goes on without it.
  console_line(fmt::format("No ChromeDriver installation found: {}", record.error()));
  auto dir = get_chromedriver_dir(app);
  if (!dir) return std::move(dir).take_error();
  fs::path direct = *dir / get_chromedriver_filename();
  info.chrome_version = chrome;
  if (platform::path_exists(direct)) {
    console_line(fmt::format("Found ChromeDriver executable without installation record at: {}", path_text(direct)));
    info.is_installed = true;
    // The version is taken from the record alone, and the file is not run to ask for it.
    info.chromedriver_version = "unknown";
    info.needs_update = decide();
  } else if (auto system = find_distribution_driver(probe.system_drivers, chrome.value_or(""))) {
    console_line(fmt::format("Using the system ChromeDriver at: {}", path_text(system->path)));
    info.is_installed = true;
    info.chromedriver_version = system->version;
    info.needs_update = false;
  } else {
    info.needs_update = true;
  }
  return info;
}

// Only a record that cannot be read is an error. When the record names a file that is gone, the
// call succeeds with "exists: false" in the text, so a caller has to read the text to learn it.
Result<std::string> get_chromedriver_installation_path(const app::AppHandle& app) {
  auto record = read_installation_record(app);
  if (!record) return make_error(fmt::format("ChromeDriver installation not found: {}", record.error()));
  return fmt::format("ChromeDriver path: {}, exists: {}", path_text(record->chromedriver_path),
                     platform::path_exists(record->chromedriver_path) ? "true" : "false");
}

}  // namespace gleanary::chrome

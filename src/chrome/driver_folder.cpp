/*
 * Works out which driver is in use and whether a new one is needed. Both the update check and the
 * detection start from the installation record and let a fitting system driver stand in for it. If
 * the record cannot be read, whether absent or malformed, they fall back to a driver file in the
 * folder and then to a system driver. Even these lookups create the driver folder when it is
 * missing, because they all go through get_chromedriver_dir.
 */
#include "chrome/driver_folder.h"

#include <fmt/format.h>

#include "common/app_handle.h"
#include "chrome/chrome_search.h"
#include "chrome/driver_candidates.h"
#include "chrome/distribution_driver.h"
#include "common/utf8.h"
#include "logging/console.h"
#include "logging/logger.h"
#include "platform/file_read.h"
#include "platform/path_search.h"

namespace gleanary::chrome {
using logging::console_line;

namespace fs = std::filesystem;

// The lambda lets find_chrome_executable use its default argument, which a plain function pointer
// would lose. The driver places are worked out once here, while the searches run at each call.
ChromeProbe system_chrome_probe() {
  return ChromeProbe{[] { return find_chrome_executable(); },
                     [](const fs::path& chrome) { return get_chrome_version(chrome); },
                     default_fixed_driver_places()};
}

Result<fs::path> get_chromedriver_dir(const app::AppHandle& app) {
  auto base = app.app_data_dir();
  if (!base) return make_error(fmt::format("Failed to get app data directory: {}", base.error()));
  fs::path dir = *base / "chromedriver";
  logging::log_info(fmt::format("ChromeDriver installation directory: {}", path_text(dir)));
  if (!platform::path_exists(dir)) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return make_error(fmt::format("Failed to create chromedriver directory: {}", ec.message()));
  }
  return dir;
}

Result<records::ChromeDriverInstallation> read_installation_record(const app::AppHandle& app) {
  auto dir = get_chromedriver_dir(app);
  if (!dir) return std::move(dir).take_error();
  fs::path file = *dir / "installation.json";
  if (!platform::path_exists(file)) return make_error("ChromeDriver not installed");
  auto text = platform::read_regular_file(file, platform::kRecordFileLimit);
  if (!text) return make_error(fmt::format("Failed to read installation file: {}", text.error()));
  // Checked before parsing, so bad bytes are reported as a read failure and not as a parse
  // failure.
  if (!is_valid_utf8(*text)) {
    return make_error("Failed to read installation file: stream did not contain valid UTF-8");
  }
  auto record = records::ChromeDriverInstallation::from_json_text(*text);
  if (!record) return make_error(fmt::format("Failed to parse installation file: {}", record.error()));
  return record;
}

std::optional<DistributionDriver> system_driver_over_record(
    const records::ChromeDriverInstallation& record, const std::string& chrome_version,
    const std::vector<std::optional<fs::path>>& system_drivers) {
  // A recorded driver 156 stays in use for any browser 156. Once the browser is 157 the system
  // driver is asked, and it too must be 157 to be returned.
  if (platform::path_exists(record.chromedriver_path) &&
      major_version(record.chromedriver_version) == major_version(chrome_version)) {
    return std::nullopt;
  }
  return find_distribution_driver(system_drivers, chrome_version);
}

Result<bool> chromedriver_needs_update(const app::AppHandle& app, const std::string& chrome_version,
                                       const std::vector<std::optional<fs::path>>& system_drivers) {
  if (auto record = read_installation_record(app)) {
    // Comes before the existence check, so a missing recorded driver asks for no download when a
    // system driver fits.
    if (system_driver_over_record(*record, chrome_version, system_drivers)) return false;
    if (!platform::path_exists(record->chromedriver_path)) return true;
    // Stricter than the major version test: a record for 156.0.8078.100 needs an update when the
    // browser is 156.0.8078.149.
    return record->chrome_version != chrome_version;
  }
  auto dir = get_chromedriver_dir(app);
  if (!dir) return std::move(dir).take_error();
  // Without a record the driver counts as outdated, without being run and even if a system driver
  // would fit.
  if (platform::path_exists(*dir / get_chromedriver_filename())) {
    console_line("ChromeDriver executable found but no installation record - assuming update needed");
    return true;
  }
  // With no system_drivers given, an empty folder always means an update is needed.
  return !find_distribution_driver(system_drivers, chrome_version).has_value();
}

Result<ChromeDetection> detect_chrome(const app::AppHandle& app, const ChromeProbe& probe) {
  logging::log_info("Starting Chrome detection...");
  auto chrome = probe.find_executable();
  if (!chrome) return std::move(chrome).take_error();
  logging::log_info(fmt::format("Found Chrome executable at: {}", path_text(*chrome)));
  if (!platform::path_exists(*chrome)) {
    logging::log_warn("Chrome path does not exist!");
    return ChromeDetection{};
  }

  console_line("Getting Chrome version...");
  auto version = probe.version(*chrome);
  // A failed version read ends the detection, so a result with chrome_found set also has a
  // version.
  if (!version) return std::move(version).take_error();
  console_line(fmt::format("Chrome version detected: {}", *version));

  ChromeDetection detection;
  detection.version = *version;
  detection.chrome_path = *chrome;
  detection.chrome_found = true;
  if (auto record = read_installation_record(app)) {
    if (auto system = system_driver_over_record(*record, *version, probe.system_drivers)) {
      detection.chromedriver_path = system->path;
      detection.chromedriver_installed = true;
    } else {
      detection.chromedriver_path = record->chromedriver_path;
      // The recorded path is reported even when its file is gone, so go by chromedriver_installed
      // before using it.
      detection.chromedriver_installed = platform::path_exists(record->chromedriver_path);
    }
  } else {
    auto dir = get_chromedriver_dir(app);
    if (!dir) return std::move(dir).take_error();
    fs::path direct = *dir / get_chromedriver_filename();
    console_line(fmt::format("No installation record found, checking direct path: {}", path_text(direct)));
    // A driver in the folder is reported ahead of a system one, and its version is not compared
    // with the browser's.
    if (platform::path_exists(direct)) {
      console_line("Found ChromeDriver executable without installation record");
      detection.chromedriver_path = direct;
      detection.chromedriver_installed = true;
    } else if (auto system = find_distribution_driver(probe.system_drivers, *version)) {
      detection.chromedriver_path = system->path;
      detection.chromedriver_installed = true;
    }
  }
  console_line(fmt::format("Chrome detection complete - Version: {}, ChromeDriver installed: {}", *version,
                  detection.chromedriver_installed ? "true" : "false"));
  return detection;
}

}  // namespace gleanary::chrome

#pragma once
// The driver folder <app data>/chromedriver, its installation record and the Chrome
// detection built on the Chrome search. Nothing is cached: every call looks again.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chrome/distribution_driver.h"
#include "common/result.h"
#include "records/chrome_status.h"

namespace gleanary::app {
class AppHandle;
}

namespace gleanary::chrome {

// The result of detect_chrome; never crosses the command boundary.
struct ChromeDetection {
  std::optional<std::string> version;
  std::optional<std::filesystem::path> chrome_path;
  std::optional<std::filesystem::path> chromedriver_path;
  bool chrome_found = false;
  bool chromedriver_installed = false;
};

// The Chrome search and version read the detection uses; tests put stand-ins here.
struct ChromeProbe {
  std::function<Result<std::filesystem::path>()> find_executable;
  std::function<Result<std::string>(const std::filesystem::path&)> version;
  // Machine-wide driver places looked at when the driver folder holds neither a record nor
  // a driver (see find_distribution_driver); none unless given.
  std::vector<std::optional<std::filesystem::path>> system_drivers = {};
};
ChromeProbe system_chrome_probe();

// Creates the folder (and its parents) when missing; an existing path is used as it is.
Result<std::filesystem::path> get_chromedriver_dir(const app::AppHandle& app);

// `installation.json` of the driver folder; "ChromeDriver not installed" when absent.
Result<records::ChromeDriverInstallation> read_installation_record(const app::AppHandle& app);

// The system driver that stands in for the recorded one: the record's driver is gone or of
// another major version than `chrome_version`, and the system driver is of that one. After
// a browser upgrade the distribution's driver has moved on with it; the record stays as it is.
std::optional<DistributionDriver> system_driver_over_record(
    const records::ChromeDriverInstallation& record, const std::string& chrome_version,
    const std::vector<std::optional<std::filesystem::path>>& system_drivers);

// No when a record is read, its driver exists and it was installed for exactly
// `chrome_version`; or when the system driver of `system_drivers` has the major version of
// `chrome_version` and there is neither a record nor a driver in the folder, or a record
// the system driver stands in for.
Result<bool> chromedriver_needs_update(
    const app::AppHandle& app, const std::string& chrome_version,
    const std::vector<std::optional<std::filesystem::path>>& system_drivers = {});

Result<ChromeDetection> detect_chrome(const app::AppHandle& app,
                                      const ChromeProbe& probe = system_chrome_probe());

}  // namespace gleanary::chrome

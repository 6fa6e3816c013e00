#pragma once
// The driver folder <app data>/chromedriver, its installation record and the Chrome
// detection built on the Chrome search. Nothing is cached: every call looks again.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
};
ChromeProbe system_chrome_probe();

// Creates the folder (and its parents) when missing; an existing path is used as it is.
Result<std::filesystem::path> get_chromedriver_dir(const app::AppHandle& app);

// `installation.json` of the driver folder; "ChromeDriver not installed" when absent.
Result<records::ChromeDriverInstallation> read_installation_record(const app::AppHandle& app);

// No only when a record is read, its driver exists and it was installed for exactly
// `chrome_version`.
Result<bool> chromedriver_needs_update(const app::AppHandle& app, const std::string& chrome_version);

Result<ChromeDetection> detect_chrome(const app::AppHandle& app,
                                      const ChromeProbe& probe = system_chrome_probe());

}  // namespace gleanary::chrome

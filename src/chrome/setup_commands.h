#pragma once
// The page's set-up questions: is Chrome installed, and is a matching driver in place.
#include <string>

#include "chrome/driver_folder.h"
#include "common/result.h"
#include "records/chrome_status.h"

namespace gleanary::chrome {

Result<records::ChromeInfo> detect_chrome_installation(const app::AppHandle& app,
                                                       const ChromeProbe& probe = system_chrome_probe());

Result<bool> check_chromedriver_needs_update(const app::AppHandle& app,
                                             const ChromeProbe& probe = system_chrome_probe());

Result<records::ChromeDriverInstallationInfo> get_chromedriver_installation_info(
    const app::AppHandle& app, const ChromeProbe& probe = system_chrome_probe());

// "ChromeDriver path: {}, exists: {}", or "ChromeDriver installation not found: {}".
Result<std::string> get_chromedriver_installation_path(const app::AppHandle& app);

}  // namespace gleanary::chrome

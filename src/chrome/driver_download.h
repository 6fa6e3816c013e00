#pragma once
// Installing a ChromeDriver that matches the installed Chrome: choose the build from the
// index, download, unpack, install as `chromedriver` and record it.
#include <string>

#include "chrome/driver_folder.h"
#include "common/result.h"
#include "records/chrome_status.h"

namespace gleanary::chrome {

// The whole installation for `chrome_version`. One download at a time in the process: the
// driver folder's working files are never shared.
Result<records::ChromeDriverInstallation> download_chromedriver(const app::AppHandle& app,
                                                                const std::string& chrome_version);

// Detects Chrome and downloads the driver for its version, whatever is installed now.
Status download_chromedriver_for_chrome(const app::AppHandle& app,
                                        const ChromeProbe& probe = system_chrome_probe());

}  // namespace gleanary::chrome

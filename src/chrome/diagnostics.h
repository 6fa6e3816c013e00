#pragma once
// Read-only reports of what the native side finds on the machine.
#include <string>

#include "chrome/chrome_search.h"
#include "common/result.h"
#include "json/value.h"

namespace gleanary::app {
class AppHandle;
}

namespace gleanary::chrome {

// Three members: chrome_path or chrome_error, chrome_version or version_error,
// chromedriver_path or chromedriver_error. Never fails.
json::Value get_chrome_info(const ChromeSearchPlaces& places = default_chrome_search_places());

// The data folders, the driver folder and the candidate driver paths, each path with
// whether it exists. Creates nothing.
Result<std::string> debug_app_data_paths(const app::AppHandle& app);

}  // namespace gleanary::chrome

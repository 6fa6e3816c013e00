/*
 * Builds a JSON report of the browser and driver searches and a text report of the data folders. A
 * search or a per-user folder that turns up nothing becomes an entry of its own, and the entries
 * after it are still made. Only an unknown app data folder ends the text report with an error.
 * Nothing is kept between calls.
 */
#include "chrome/diagnostics.h"

#include <fmt/format.h>

#include "common/app_handle.h"
#include "chrome/app_identity.h"
#include "chrome/driver_candidates.h"
#include "common/utf8.h"
#include "platform/folders.h"

namespace gleanary::chrome {
namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw on a path that cannot be examined; such a path reads as
// "false".
const char* exists_text(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? "true" : "false";
}

fs::path candidate_in(const fs::path& base) {
  return base / std::string(kAppIdentifier) / "chromedriver" / get_chromedriver_filename();
}

}  // namespace

json::Value get_chrome_info(const ChromeSearchPlaces& places) {
  json::Value info = json::Value::object();
  if (auto chrome = find_chrome_binary(places)) info["chrome_path"] = path_text(*chrome);
  else info["chrome_error"] = chrome.error();
  // Each pair is filled by its own call, so a chrome_path can stand beside a version_error.
  if (auto version = get_chrome_version_text(places)) info["chrome_version"] = *version;
  else info["version_error"] = version.error();
  if (auto driver = find_chromedriver_binary(places)) info["chromedriver_path"] = path_text(*driver);
  else info["chromedriver_error"] = driver.error();
  return info;
}

Result<std::string> debug_app_data_paths(const app::AppHandle& app) {
  auto base = app.app_data_dir();
  if (!base) return make_error(fmt::format("Failed to get app data directory: {}", base.error()));
  fs::path dir = *base / "chromedriver";
  fs::path driver = dir / get_chromedriver_filename();
  auto local = platform::local_app_data_dir();
  auto roaming = platform::roaming_app_data_dir();

  std::string text = fmt::format("App data dir: {}", path_text(*base));
  text += fmt::format("\nChromeDriver dir: {}", path_text(dir));
  text += fmt::format("\nChromeDriver path: {} (exists: {})", path_text(driver), exists_text(driver));
  text += fmt::format("\nLocal data dir: {}", local ? path_text(*local) : "Not found");
  text += fmt::format("\nRoaming data dir: {}", roaming ? path_text(*roaming) : "Not found");
  // A folder the platform cannot name gets no candidate line, so path 2 can appear without path 1.
  if (local) {
    fs::path p = candidate_in(*local);
    text += fmt::format("\nPossible path 1: {} (exists: {})", path_text(p), exists_text(p));
  }
  if (roaming) {
    fs::path p = candidate_in(*roaming);
    text += fmt::format("\nPossible path 2: {} (exists: {})", path_text(p), exists_text(p));
  }
  return text;
}

}  // namespace gleanary::chrome

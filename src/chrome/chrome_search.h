#pragma once
// Finding the installed Chrome and reading its version: one search for the set-up check
// (with console trace) and one for launching and diagnostics (silent).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gleanary::chrome {

// Where the searches look besides PATH; the defaults are the usual Linux install places.
struct ChromeSearchPlaces {
  std::vector<std::filesystem::path> common_paths;  // set-up search, before PATH
  std::vector<std::string> path_names;              // set-up search, on PATH
  std::vector<std::string> launch_names;            // launch search, on PATH first
  std::vector<std::filesystem::path> launch_paths;  // launch search, then these
  std::vector<std::optional<std::filesystem::path>> driver_paths;  // driver search after PATH
};
ChromeSearchPlaces default_chrome_search_places();

// Common install paths, then PATH; "Chrome not found on system".
Result<std::filesystem::path> find_chrome_executable(
    const ChromeSearchPlaces& places = default_chrome_search_places());

// `chrome --product-version`, else the version number in `chrome --version`.
Result<std::string> get_chrome_version(const std::filesystem::path& chrome);

// PATH names, then fixed paths; "Chrome binary not found on system. Please install Google
// Chrome or Chromium."
Result<std::filesystem::path> find_chrome_binary(
    const ChromeSearchPlaces& places = default_chrome_search_places());

// "chromedriver" on PATH, then fixed paths; "ChromeDriver not found. Please install
// ChromeDriver or ensure it's in your PATH."
Result<std::filesystem::path> find_chromedriver_binary(
    const ChromeSearchPlaces& places = default_chrome_search_places());

// The version of the launch search's Chrome from `--version`, or "unknown".
Result<std::string> get_chrome_version_text(
    const ChromeSearchPlaces& places = default_chrome_search_places());

// The last word of `text` that is a version number (three or more dotted decimal parts).
// Chrome builds print more than the number: "Chromium 156.0.8078.149 built on Debian
// GNU/Linux 12 (bookworm)".
std::optional<std::string> last_version_number(std::string_view text);

}  // namespace gleanary::chrome

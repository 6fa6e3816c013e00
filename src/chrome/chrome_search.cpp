/*
 * Finds Chrome and ChromeDriver on the machine and reads Chrome's version by running it. The
 * places to look come in as a ChromeSearchPlaces value, so a caller can replace the defaults. Two
 * separate searches for Chrome exist, with different orders, and both version readers pick the
 * number out of the program's output with last_version_number.
 */
#include "chrome/chrome_search.h"

#include <chrono>

#include <fmt/format.h>

#include "chrome/driver_candidates.h"
#include "common/utf8.h"
#include "logging/console.h"
#include "platform/path_search.h"
#include "platform/process.h"

namespace gleanary::chrome {
using logging::console_line;

namespace fs = std::filesystem;

namespace {

// A version read that hangs (a Chrome that ignores the flag and opens a window) must not
// hold a worker for ever.
constexpr std::chrono::seconds kVersionReadLimit{30};

std::string_view trim(std::string_view text) {
  const char* space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  // Both ends are inclusive, hence the + 1: for " 120 " first is 1 and last is 3, giving 3
  // characters.
  return text.substr(first, last - first + 1);
}

// Accepts digit groups joined by single dots, three groups or more. "120.0.6099" has 3 parts and
// passes; "120.0" has 2 and fails; "120..1" fails at the second dot, which has no digit before it.
bool is_version_number(std::string_view word) {
  int parts = 1;
  bool digit_before = false;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      digit_before = true;
    } else if (c == '.' && digit_before) {
      ++parts;
      digit_before = false;
    } else {
      return false;
    }
  }
  // digit_before is false for an empty word or one that ends in a dot, so both are refused.
  return digit_before && parts >= 3;
}

// Gives nullopt on every kind of failure, so that the caller can fall back to another flag.
std::optional<std::string> product_version(const fs::path& chrome) {
  auto run = platform::run_capture(chrome, {"--product-version"}, kVersionReadLimit);
  if (!run) return std::nullopt;
  // Copied into a string at once, since the trimmed view may point into a temporary that ends with
  // this statement.
  std::string text(trim(lossy_utf8(run->out)));
  console_line(fmt::format("Product version output: '{}'", text));
  // The whole output must be a version number here; "Google Chrome 120.0.6099.109" is refused
  // because of its letters and spaces.
  if (!run->status.success() || !is_version_number(text)) return std::nullopt;
  console_line(fmt::format("Extracted Chrome version from --product-version: '{}'", text));
  return text;
}

}  // namespace

// Looks at each blank-separated word and lets a later match replace an earlier one: "Chromium
// 120.0.6099.109 snap" gives "120.0.6099.109". A word such as "v1.2.3" does not count, as the
// whole word must match.
std::optional<std::string> last_version_number(std::string_view text) {
  std::optional<std::string> found;
  const char* space = " \t\n\r\f\v";
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(space, pos)) != std::string_view::npos) {
    auto end = text.find_first_of(space, pos);
    auto word = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    if (is_version_number(word)) found = std::string(word);
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return found;
}

ChromeSearchPlaces default_chrome_search_places() {
  ChromeSearchPlaces places;
  places.common_paths = {"/opt/google/chrome/chrome", "/usr/bin/google-chrome",
                         "/usr/bin/google-chrome-stable", "/usr/bin/chromium",
                         "/usr/bin/chromium-browser", "/snap/bin/chromium"};
  places.path_names = {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser",
                       "chrome"};
  places.launch_names = {"google-chrome", "google-chrome-stable", "chromium", "chrome"};
  places.launch_paths = {"/opt/google/chrome/chrome", "/usr/bin/google-chrome",
                         "/usr/bin/chromium"};
  places.driver_paths = default_fixed_driver_places();
  return places;
}

// Fixed paths come before PATH, the first hit wins, and the order of the lists is therefore the
// order of preference.
Result<fs::path> find_chrome_executable(const ChromeSearchPlaces& places) {
  console_line("Searching for Chrome executable...");
  console_line(fmt::format("Checking {} common paths...", places.common_paths.size()));
  for (const auto& path : places.common_paths) {
    console_line(fmt::format("Checking path: {}", path_text(path)));
    if (platform::path_exists(path)) {
      console_line(fmt::format("Found Chrome at: {}", path_text(path)));
      return path;
    }
  }
  console_line("Searching PATH for Chrome...");
  for (const auto& name : places.path_names) {
    if (auto found = platform::find_on_path(name)) {
      console_line(fmt::format("Found Chrome on PATH: {}", path_text(*found)));
      return *found;
    }
  }
  return make_error("Chrome not found on system");
}

Result<std::string> get_chrome_version(const fs::path& chrome) {
  console_line(fmt::format("Getting Chrome version from path: {}", path_text(chrome)));
  // A failure here is not reported but leads to the second read. Each read has its own limit, so
  // two hanging ones can take about 2 x 30 = 60 seconds.
  if (auto version = product_version(chrome)) return *version;

  console_line("Trying standard --version approach...");
  auto run = platform::run_capture(chrome, {"--version", "--no-sandbox", "--disable-gpu", "--headless"},
                                   kVersionReadLimit);
  if (!run) return make_error(fmt::format("Failed to get Chrome version: {}", run.error()));
  // Unlike the first read, which replaces bad bytes, this one turns invalid UTF-8 into an error.
  if (auto bad = validate_utf8(run->out)) {
    return make_error(fmt::format("Failed to parse Chrome version output: {}", bad->message()));
  }
  std::string text(trim(run->out));
  console_line(fmt::format("Raw Chrome version output: '{}'", text));
  if (text.empty()) return make_error("Empty version output from Chrome");
  auto version = last_version_number(text);
  if (!version) return make_error("Could not parse Chrome version");
  console_line(fmt::format("Extracted Chrome version: '{}'", *version));
  return *version;
}

// PATH comes before the fixed paths, the reverse of find_chrome_executable, so with several
// browsers installed the two can return different ones.
Result<fs::path> find_chrome_binary(const ChromeSearchPlaces& places) {
  for (const auto& name : places.launch_names) {
    if (auto found = platform::find_on_path(name)) return *found;
  }
  for (const auto& path : places.launch_paths) {
    if (platform::path_exists(path)) return path;
  }
  return make_error("Chrome binary not found on system. Please install Google Chrome or Chromium.");
}

Result<fs::path> find_chromedriver_binary(const ChromeSearchPlaces& places) {
  if (auto found = platform::find_on_path("chromedriver")) return *found;
  for (const auto& path : places.driver_paths) {
    // An entry may be unset and is then skipped; a directory at a listed path is passed over too,
    // as it cannot be run.
    if (path && platform::path_exists(*path) && !fs::is_directory(*path)) return *path;
  }
  return make_error("ChromeDriver not found. Please install ChromeDriver or ensure it's in your PATH.");
}

Result<std::string> get_chrome_version_text(const ChromeSearchPlaces& places) {
  auto chrome = find_chrome_binary(places);
  if (!chrome) return std::move(chrome).take_error();
  auto run = platform::run_capture(*chrome, {"--version"}, kVersionReadLimit);
  if (!run) return make_error(fmt::format("Failed to get Chrome version: {}", run.error()));
  // Output without a version number is no error here: the answer is "unknown". Failing to find or
  // run Chrome still is one.
  return last_version_number(trim(lossy_utf8(run->out))).value_or("unknown");
}

}  // namespace gleanary::chrome

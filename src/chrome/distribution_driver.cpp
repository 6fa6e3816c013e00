/*
 * Decides whether a machine-wide driver suits the browser by comparing major versions, which it
 * reads by running each driver with `--version`. One path offers that driver when the caller has
 * no other; the other path swaps it in for a driver already found. Both look only at the first
 * place that holds a file, so a later place is not tried when that one does not fit.
 */
#include "chrome/distribution_driver.h"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "chrome/chrome_search.h"
#include "common/utf8.h"
#include "logging/console.h"
#include "platform/process.h"

namespace gleanary::chrome {
using logging::console_line;

namespace fs = std::filesystem;

namespace {

// A driver that hangs on `--version` must not hold the set-up check.
constexpr std::chrono::seconds kVersionReadLimit{10};

// Symlinks are followed, so a link to a driver counts and a dangling link does not.
bool is_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::optional<fs::path> first_present(const std::vector<std::optional<fs::path>>& places) {
  for (const auto& place : places) {
    if (place && is_file(*place)) return *place;
  }
  return std::nullopt;
}

// On an error equivalent gives false, so paths that cannot be compared count as different files.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

// Without a dot the whole text is returned, so "156" is its own major version.
std::string_view major_version(std::string_view version) {
  return version.substr(0, version.find('.'));
}

Result<std::string> get_chromedriver_version(const fs::path& driver) {
  auto run = platform::run_capture(driver, {"--version"}, kVersionReadLimit);
  if (!run) return make_error(fmt::format("Failed to get ChromeDriver version: {}", run.error()));
  if (!run->status.success()) {
    return make_error(fmt::format("Failed to get ChromeDriver version: {}", platform::describe(run->status)));
  }
  auto version = last_version_number(lossy_utf8(run->out));
  if (!version) return make_error("Could not parse ChromeDriver version");
  return *version;
}

std::optional<DistributionDriver> find_distribution_driver(
    const std::vector<std::optional<fs::path>>& places, std::string_view chrome_version) {
  auto place = first_present(places);
  if (!place) return std::nullopt;
  auto version = get_chromedriver_version(*place);
  if (!version) {
    console_line(fmt::format("System ChromeDriver at {} not usable: {}", path_text(*place), version.error()));
    return std::nullopt;
  }
  if (major_version(*version) != major_version(chrome_version)) {
    console_line(fmt::format("System ChromeDriver at {} is version {}, not for Chrome {}",
                             path_text(*place), *version, chrome_version));
    return std::nullopt;
  }
  console_line(fmt::format("Found system ChromeDriver {} at: {}", *version, path_text(*place)));
  return DistributionDriver{*place, *version};
}

// Keeps `found` unless all three versions are known and favour the system driver. With found 155,
// system 156 and browser 156 the system driver is returned; with browser 157 neither fits, so
// `found` stays.
fs::path driver_for_the_browser(const fs::path& found, const std::vector<std::optional<fs::path>>& places,
                                const std::function<Result<std::string>()>& browser_version) {
  auto system = first_present(places);
  if (!system || same_file(found, *system)) return found;
  auto system_version = get_chromedriver_version(*system);
  // A system driver that cannot tell its version never displaces `found`.
  if (!system_version) return found;
  // A driver that cannot say its version is started as it is, to fail where it shows.
  auto found_version = get_chromedriver_version(found);
  if (!found_version || major_version(*found_version) == major_version(*system_version)) return found;
  auto browser = browser_version();
  if (!browser || major_version(*found_version) == major_version(*browser)) return found;
  if (major_version(*system_version) != major_version(*browser)) return found;
  console_line(fmt::format("ChromeDriver at {} is not for Chrome {}; using the system ChromeDriver {} at: {}",
                           path_text(found), *browser, *system_version, path_text(*system)));
  return *system;
}

}  // namespace gleanary::chrome

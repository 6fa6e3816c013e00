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

bool is_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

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
  for (const auto& place : places) {
    if (!place || !is_file(*place)) continue;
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
  return std::nullopt;
}

}  // namespace gleanary::chrome

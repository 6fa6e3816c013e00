#pragma once
// The ChromeDriver a distribution installs with its browser (Debian's chromium-driver). With
// nothing in the driver folder it stands in for a download, but only when it speaks the
// browser's major version: an older or newer driver refuses to open a session.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gleanary::chrome {

struct DistributionDriver {
  std::filesystem::path path;
  std::string version;
};

// "156" of "156.0.8078.149".
std::string_view major_version(std::string_view version);

// The version number a driver prints for `--version`.
Result<std::string> get_chromedriver_version(const std::filesystem::path& driver);

// The first of `places` that holds a file, which is the one the driver start would pick
// after the user's folders, when its major version is that of `chrome_version`.
std::optional<DistributionDriver> find_distribution_driver(
    const std::vector<std::optional<std::filesystem::path>>& places,
    std::string_view chrome_version);

// The driver the start runs in place of `found`, the first driver of the user's folders: the
// first present of `places` when `found` tells a major version other than the browser's and
// that one tells the browser's. `browser_version` is only asked when the two drivers differ.
std::filesystem::path driver_for_the_browser(
    const std::filesystem::path& found, const std::vector<std::optional<std::filesystem::path>>& places,
    const std::function<Result<std::string>()>& browser_version);

}  // namespace gleanary::chrome

#pragma once
// Where the ChromeDriver executable is looked for, in order.
#include <filesystem>
#include <optional>
#include <vector>

namespace gleanary::chrome {

// "chromedriver": the driver's file name in the driver folder and everywhere it is sought.
const char* get_chromedriver_filename();

// The machine-wide places tried after the user's folders: Debian's driver, /opt, and the
// folder of the running executable (never the current directory).
std::vector<std::optional<std::filesystem::path>> default_fixed_driver_places();

// The full candidate list: entry 1 (absent when the local folder is unknown), the ten
// entries under the local folder, the ten under the roaming folder, then `fixed`.
std::vector<std::optional<std::filesystem::path>> chromedriver_candidates(
    const std::vector<std::optional<std::filesystem::path>>& fixed);

}  // namespace gleanary::chrome

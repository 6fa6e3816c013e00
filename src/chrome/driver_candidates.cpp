/*
 * Builds the ordered list of paths where the driver may be, without checking that anything is
 * there. The user's folders come before the fixed places, so a search from the front prefers a
 * user's driver. Entries can be empty, so each must be tested before use.
 */
#include "chrome/driver_candidates.h"

#include <string>

#include "chrome/app_identity.h"
#include "platform/folders.h"

namespace gleanary::chrome {
namespace fs = std::filesystem;

const char* get_chromedriver_filename() { return "chromedriver"; }

std::vector<std::optional<fs::path>> default_fixed_driver_places() {
  std::vector<std::optional<fs::path>> places = {
      fs::path("/usr/lib/chromium") / get_chromedriver_filename(),
      fs::path("/opt/chromedriver") / get_chromedriver_filename(),
  };
  // A driver next to the program, not in whatever folder it was started from.
  auto exe = platform::executable_path();
  if (exe) places.push_back(exe->parent_path() / get_chromedriver_filename());
  else places.push_back(std::nullopt);
  return places;
}

namespace {

// Five names with two paths each give the ten entries per base folder.
void add_folder_candidates(std::vector<std::optional<fs::path>>& list, const fs::path& base) {
  const std::string file = get_chromedriver_filename();
  for (std::string_view name : {kAppIdentifier, std::string_view("gleanary"),
                                std::string_view("Gleanary"), kShellDefaultIdentifier,
                                kShellName}) {
    fs::path dir = base / std::string(name);
    list.push_back(dir / "chromedriver" / file);
    // This is the same path as the folder in the entry before it, so it may name a directory.
    list.push_back(dir / file);
  }
}

}  // namespace

// With both folders known and the three default fixed places the list has 1 + 10 + 10 + 3 = 24
// entries; with neither known it has 1 + 3 = 4.
std::vector<std::optional<fs::path>> chromedriver_candidates(
    const std::vector<std::optional<fs::path>>& fixed) {
  std::vector<std::optional<fs::path>> list;
  auto local = platform::local_app_data_dir();
  auto roaming = platform::roaming_app_data_dir();
  if (local) list.push_back(*local / std::string(kAppIdentifier) / "chromedriver" /
                            get_chromedriver_filename());
  else list.push_back(std::nullopt);
  if (local) add_folder_candidates(list, *local);
  if (roaming) add_folder_candidates(list, *roaming);
  list.insert(list.end(), fixed.begin(), fixed.end());
  return list;
}

}  // namespace gleanary::chrome

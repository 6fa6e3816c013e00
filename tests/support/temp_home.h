#pragma once
// Every test that touches the user's folders runs in a throw-away HOME with its own XDG
// folders, restored when the test ends.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace gleanary::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path data_home() const { return root_ / ".local/share"; }
  std::filesystem::path state_home() const { return root_ / ".local/state"; }
  // The application's log file under this HOME.
  std::filesystem::path log_file() const { return data_home() / "gleanary/logs/gleanary.log"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh empty folder under the system temp folder, removed by the caller.
std::filesystem::path make_temp_dir(const std::string& prefix);

}  // namespace gleanary::testing

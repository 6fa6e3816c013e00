#pragma once
// Shared pieces of the Chrome tests: scripts that stand in for Chrome and the driver, a PATH
// that holds only what the test put there, and an application handle over the temp HOME.
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/app_handle.h"
#include "platform/app_identity.h"
#include "chrome/chrome_search.h"
#include "support/files.h"

namespace gleanary::chrome_test {

namespace fs = std::filesystem;

using testing::write_script;

// Sets PATH for the test's lifetime.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_) setenv("PATH", saved_->c_str(), 1);
    else unsetenv("PATH");
  }

 private:
  std::optional<std::string> saved_;
};

// The application's data folder as the shell gives it: <roaming>/com.gleanary.app.
class FolderAppHandle : public app::AppHandle {
 public:
  Result<fs::path> app_data_dir() const override { return app::app_data_dir_for_user(); }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

// The default search places without any fixed path, so only PATH is searched.
inline chrome::ChromeSearchPlaces nowhere() {
  chrome::ChromeSearchPlaces places = chrome::default_chrome_search_places();
  places.common_paths.clear();
  places.launch_paths.clear();
  places.driver_paths.clear();
  return places;
}

// A shell that cannot name the folder.
class NoFolderAppHandle : public app::AppHandle {
 public:
  Result<fs::path> app_data_dir() const override {
    return make_error("unknown data directory");
  }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

}  // namespace gleanary::chrome_test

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

#include "app/app_handle.h"
#include "chrome/app_identity.h"
#include "platform/folders.h"

namespace gleanary::chrome_test {

namespace fs = std::filesystem;

inline void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms(0755));
}

inline bool pid_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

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
  Result<fs::path> app_data_dir() const override {
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) return make_error(roaming.error());
    return *roaming / std::string(chrome::kAppIdentifier);
  }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

// A shell that cannot name the folder.
class NoFolderAppHandle : public app::AppHandle {
 public:
  Result<fs::path> app_data_dir() const override {
    return make_error("unknown data directory");
  }
  Status emit(const std::string&, const std::string&) override { return {}; }
};

}  // namespace gleanary::chrome_test

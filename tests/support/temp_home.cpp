/*
 * Points HOME and the XDG variables at a fresh temporary folder while a TempHome lives, then
 * restores them and deletes the folder.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace gleanary::testing {

std::filesystem::path make_temp_dir(const std::string& prefix) {
  // mkdtemp replaces the X's in place, so the same string is the finished path.
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

TempHome::TempHome() : root_(make_temp_dir("gleanary-home")) {
  const char* vars[] = {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
  for (const char* v : vars) {
    const char* old = std::getenv(v);
    // An empty optional means the variable was unset, so the destructor removes it again.
    saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  setenv("XDG_STATE_HOME", state_home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / ".cache").c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // The error code overload reports failures without throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

}  // namespace gleanary::testing

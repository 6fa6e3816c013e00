#include "platform/folders.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace gleanary::platform {
namespace {

// An environment variable counts only when it holds an absolute path; the XDG rules say a
// relative value is to be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<std::filesystem::path> xdg_dir(const char* xdg_var, const char* home_suffix,
                                      const char* what) {
  if (auto dir = absolute_env(xdg_var)) return *dir;
  if (auto home = absolute_env("HOME")) return *home / home_suffix;
  return make_error(std::string("The ") + what + " folder is unavailable: neither " + xdg_var +
                    " nor HOME is set to an absolute path");
}

}  // namespace

Result<std::filesystem::path> roaming_app_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share", "application-data");
}

Result<std::filesystem::path> local_app_data_dir() {
  return xdg_dir("XDG_STATE_HOME", ".local/state", "local application-data");
}

Result<std::filesystem::path> profile_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  return make_error("The user profile folder is unavailable: HOME is not set to an absolute path");
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(ec.message());
  return path;
}

}  // namespace gleanary::platform

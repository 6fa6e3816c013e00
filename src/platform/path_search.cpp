/*
 * Walks PATH from left to right and returns the first candidate that passes the executable test;
 * file system errors count as a failed test, not as exceptions.
 */
#include "platform/path_search.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace gleanary::platform {

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  // Directories can pass the X_OK test too, so the file type is checked first.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const char* env = std::getenv("PATH");
  if (!env || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest(env);
  while (true) {
    auto colon = rest.find(':');
    // With no colon left, substr takes the whole remainder, so the last entry is still tried
    // before the loop ends.
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace gleanary::platform

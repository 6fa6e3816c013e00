/*
 * Works out per-user folders from environment variables and the text of user-dirs.dirs, without
 * creating or checking the folders it names. The data and state folders go through xdg_dir, which
 * tries one variable and then HOME. user_folders reads the file line by line through
 * user_dir_value and fills the gaps with defaults under HOME; download_dir picks one of its
 * results. Nothing is cached, so each call reads the environment afresh.
 */
#include "platform/folders.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_read.h"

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
  // The suffix is relative, so it is appended: HOME=/home/ann with ".local/share" gives
  // /home/ann/.local/share.
  if (auto home = absolute_env("HOME")) return *home / home_suffix;
  return make_error(std::string("The ") + what + " folder is unavailable: neither " + xdg_var +
                    " nor HOME is set to an absolute path");
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::filesystem::path> user_dir_value(const std::string& line, std::string_view key,
                                                    const std::filesystem::path& home) {
  std::string_view l(line);
  while (!l.empty() && std::isspace(static_cast<unsigned char>(l.front()))) l.remove_prefix(1);
  // The key is compared first because substr throws when its start lies past the end; a line that
  // begins with the key is long enough for the second test.
  if (l.substr(0, key.size()) != key || l.substr(key.size(), 1) != "=") return std::nullopt;
  l.remove_prefix(key.size() + 1);
  if (l.size() < 2 || l.front() != '"') return std::nullopt;
  const std::size_t close = l.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string value(l.substr(1, close - 1));
  if (value.rfind("$HOME", 0) == 0) {
    std::string rest = value.substr(5);
    // Rejects a longer variable name such as "$HOMEDIR/x", where "DIR/x" is left after the five
    // characters of "$HOME".
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    // "$HOME/" alone means the folder is switched off: it is the home folder itself.
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    // The leading slashes had to go first: joining home with an absolute "/Documents" would
    // discard home and yield "/Documents".
    return rest.empty() ? home : home / rest;
  }
  if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  return std::nullopt;
}

}  // namespace

UserFolders user_folders() {
  UserFolders folders;
  folders.home = absolute_env("HOME");
  if (!folders.home) return folders;
  const std::filesystem::path home = *folders.home;
  const std::filesystem::path config = absolute_env("XDG_CONFIG_HOME").value_or(home / ".config");

  // An unreadable file (missing, a device, far too large) is as good as none.
  auto text = read_regular_file(config / "user-dirs.dirs", kRecordFileLimit);
  // A failed read becomes an empty stream, so the loop below does not run and the defaults apply.
  std::istringstream in(text ? *text : std::string());
  std::string line;
  while (std::getline(in, line)) {
    // Assigned only when the line parses, so the last valid line for a key wins and a malformed
    // one leaves the earlier value alone.
    if (auto p = user_dir_value(line, "XDG_DOWNLOAD_DIR", home)) folders.download = p;
    if (auto p = user_dir_value(line, "XDG_DOCUMENTS_DIR", home)) folders.document = p;
    if (auto p = user_dir_value(line, "XDG_DESKTOP_DIR", home)) folders.desktop = p;
  }
  if (!folders.download) folders.download = home / "Downloads";
  if (!folders.document) folders.document = home / "Documents";
  if (!folders.desktop) folders.desktop = home / "Desktop";
  return folders;
}

Result<std::filesystem::path> download_dir() {
  if (auto folder = user_folders().download) return *folder;
  return make_error("The Downloads folder is unavailable: HOME is not set to an absolute path");
}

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

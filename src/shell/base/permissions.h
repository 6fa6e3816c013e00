#pragma once
// The page's grants for the shell's own commands, fixed when the program is built, and the
// scopes the file and opener plugins decide each path and address by.
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/folders.h"

namespace gleanary::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";
inline constexpr std::string_view kMainWindowLabel = "main";

// The resolved grant list: every allowed "plugin:<plugin>|<command>" name is granted to the
// window labelled "main" for pages the application serves itself.
class CommandPermissions {
 public:
  bool is_allowed_name(std::string_view command) const;
  // "Command {} not allowed by ACL" unless a grant matches the caller.
  Status check(std::string_view command, std::string_view window_label, bool local_page) const;
  // The number of allowed commands.
  std::size_t allowed_count() const;
  // Every allowed command name, sorted.
  std::span<const std::string_view> allowed_names() const;
};

const CommandPermissions& command_permissions();

// The file plugin's scope: "$DOWNLOAD", "$DOWNLOAD/*", "$DOCUMENT", "$DOCUMENT/*",
// "$DESKTOP", "$DESKTOP/*", "$HOME", "$HOME/*", plus exact paths picked in a dialog.
class FsScope {
 public:
  explicit FsScope(const platform::UserFolders& folders);

  // The resolved path (symlinks followed) when allowed, else "forbidden path: {}" with the
  // path as given. Relative paths and paths with ".." components are refused.
  Result<std::filesystem::path> check(const std::string& path) const;
  // The same rules for the entry itself: only its folder is resolved, so a link names the
  // link (for removing or moving it), wherever it points.
  Result<std::filesystem::path> check_entry(const std::string& path) const;
  // A path the user chose in a dialog: that exact path becomes reachable for this run.
  void allow_picked(const std::filesystem::path& path);
  // Whether the real, fully resolved path `real` lies within the scope: the decision taken
  // again on what a command actually opened.
  bool covers(const std::filesystem::path& real) const;

 private:
  Result<std::filesystem::path> allowed(const std::string& given,
                                        const std::filesystem::path& target) const;

  std::vector<std::filesystem::path> folders_;  // each: the folder and its direct entries
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> picked_;
};

// The opener's scope: "mailto:*", "tel:*", "http://*", "https://*". Refusal text:
// "forbidden url: {}".
Status check_opener_url(std::string_view url);

}  // namespace gleanary::shell

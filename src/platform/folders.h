#pragma once
// The user's folders and the executable's own path. Every module that names one of these
// folders asks here, so the XDG rules live in one place.
#include <filesystem>
#include <optional>

#include "common/result.h"

namespace gleanary::platform {

// $XDG_DATA_HOME, else $HOME/.local/share. Unavailable when neither gives an absolute path.
Result<std::filesystem::path> roaming_app_data_dir();

// $XDG_STATE_HOME, else $HOME/.local/state. Unavailable when neither gives an absolute path.
Result<std::filesystem::path> local_app_data_dir();

// $HOME. Unavailable when unset, empty or relative.
Result<std::filesystem::path> profile_dir();

// The user's own folders. All absent when HOME is not an absolute path.
struct UserFolders {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> download;
  std::optional<std::filesystem::path> document;
  std::optional<std::filesystem::path> desktop;
};

// $HOME, and the XDG user folders named in $XDG_CONFIG_HOME/user-dirs.dirs (else
// $HOME/.config/user-dirs.dirs); a folder the file does not name is $HOME/Downloads,
// $HOME/Documents or $HOME/Desktop.
UserFolders user_folders();

// The Downloads folder of user_folders(). Unavailable when HOME is not an absolute path.
Result<std::filesystem::path> download_dir();

// The running executable, read from /proc/self/exe.
Result<std::filesystem::path> executable_path();

}  // namespace gleanary::platform

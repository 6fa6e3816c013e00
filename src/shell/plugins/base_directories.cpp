/*
 * Turns a base-directory code from a page's JSON into a folder path. parse_code yields an enum
 * value, then folder_of picks the source: an XDG variable with a fallback under the profile
 * folder, GLib's user directories, or the platform layer. A folder that cannot be determined gives
 * "unknown path", while an unrecognised code gets an error that quotes it.
 */
#include "shell/plugins/base_directories.h"

#include <fmt/format.h>
#include <glib.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/folders.h"
#include "shell/base/args.h"
#include "shell/base/permissions.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// The numbers are what a page sends, so the order is part of the interface: kAudio is 1, kDocument
// 6, kTemplate 23. A new entry belongs at the end, with its name added to kNames.
enum class Base {
  kAudio = 1, kCache, kConfig, kData, kLocalData, kDocument, kDownload, kPicture, kPublic,
  kVideo, kResource, kTemp, kAppConfig, kAppData, kAppLocalData, kAppCache, kAppLog,
  kDesktop, kExecutable, kFont, kHome, kRuntime, kTemplate,
};

// Index i names code i + 1, so "Document" at index 5 is code 6. The array's size is also the upper
// bound for numeric codes.
constexpr std::array<std::string_view, 23> kNames = {
    "Audio",   "Cache",        "Config",   "Data",   "LocalData",  "Document", "Download",
    "Picture", "Public",       "Video",    "Resource", "Temp",     "AppConfig", "AppData",
    "AppLocalData", "AppCache", "AppLog",  "Desktop", "Executable", "Font",    "Home",
    "Runtime", "Template"};

std::optional<Base> parse_code(const json::Value& code) {
  if (code.is_number_unsigned()) {
    const auto n = code.get<std::uint64_t>();
    // The range is tested before the cast, so 0 or 24 does not become an enum value and ends as
    // nullopt.
    if (n >= 1 && n <= kNames.size()) return static_cast<Base>(n);
  }
  if (code.is_string()) {
    const std::string name = code.get<std::string>();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      // The match is exact, case included: "document" is not recognised.
      if (kNames[i] == name) return static_cast<Base>(i + 1);
    }
  }
  return std::nullopt;
}

Error unknown_path() { return make_error("unknown path"); }

// $NAME when it holds an absolute path, else $HOME/`fallback`.
Result<fs::path> xdg_folder(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // An empty or relative value fails this test and is treated like an unset one.
  if (v != nullptr && fs::path(v).is_absolute()) return fs::path(v);
  auto home = platform::profile_dir();
  if (!home) return unknown_path();
  return *home / fallback;
}

// One of the user's folders named in user-dirs.dirs, else $HOME/`fallback`.
Result<fs::path> user_folder(GUserDirectory which, const char* fallback) {
  // GLib owns the returned string, so it is copied into a path and not freed; null means the
  // folder is not configured.
  if (const char* dir = g_get_user_special_dir(which)) return fs::path(dir);
  auto home = platform::profile_dir();
  if (!home) return unknown_path();
  return *home / fallback;
}

Result<fs::path> known(const std::optional<fs::path>& folder) {
  if (!folder) return unknown_path();
  return *folder;
}

// Passes an error through unchanged, so calls can be nested without a check between them. `rest`
// has to be relative, since operator/ drops the base when the right side is absolute.
Result<fs::path> under(Result<fs::path> base, const fs::path& rest) {
  if (!base) return base;
  return *base / rest;
}

Result<fs::path> folder_of(Base base, const std::string& identifier) {
  switch (base) {
    case Base::kAudio: return user_folder(G_USER_DIRECTORY_MUSIC, "Music");
    case Base::kCache: return xdg_folder("XDG_CACHE_HOME", ".cache");
    case Base::kConfig: return xdg_folder("XDG_CONFIG_HOME", ".config");
    case Base::kData:
    case Base::kLocalData: return xdg_folder("XDG_DATA_HOME", ".local/share");
    case Base::kDocument: return known(platform::user_folders().document);
    case Base::kDownload: return known(platform::user_folders().download);
    case Base::kPicture: return user_folder(G_USER_DIRECTORY_PICTURES, "Pictures");
    case Base::kPublic: return user_folder(G_USER_DIRECTORY_PUBLIC_SHARE, "Public");
    case Base::kVideo: return user_folder(G_USER_DIRECTORY_VIDEOS, "Videos");
    case Base::kResource: {
      auto exe = platform::executable_path();
      if (!exe) return unknown_path();
      return exe->parent_path();
    }
    case Base::kTemp: return fs::path(g_get_tmp_dir());
    // With XDG_CONFIG_HOME unset, profile folder /home/u and identifier org.example.app, this
    // gives /home/u/.config/org.example.app.
    case Base::kAppConfig: return under(xdg_folder("XDG_CONFIG_HOME", ".config"), identifier);
    case Base::kAppData:
    case Base::kAppLocalData: return under(xdg_folder("XDG_DATA_HOME", ".local/share"), identifier);
    case Base::kAppCache: return under(xdg_folder("XDG_CACHE_HOME", ".cache"), identifier);
    // Where the log file is written.
    case Base::kAppLog: return under(xdg_folder("XDG_DATA_HOME", ".local/share"), "gleanary/logs");
    case Base::kDesktop: return known(platform::user_folders().desktop);
    case Base::kExecutable: return xdg_folder("XDG_BIN_HOME", ".local/bin");
    case Base::kFont: return under(xdg_folder("XDG_DATA_HOME", ".local/share"), "fonts");
    case Base::kHome: return known(platform::user_folders().home);
    // The runtime folder has no fallback: an unset or relative variable is an error.
    case Base::kRuntime: {
      const char* v = std::getenv("XDG_RUNTIME_DIR");
      if (v == nullptr || !fs::path(v).is_absolute()) return unknown_path();
      return fs::path(v);
    }
    case Base::kTemplate: return user_folder(G_USER_DIRECTORY_TEMPLATES, "Templates");
  }
  // Reached only by a value outside the enum, which parse_code does not produce.
  return unknown_path();
}

}  // namespace

Result<fs::path> base_directory(const json::Value& code, const std::string& identifier) {
  const std::optional<Base> base = parse_code(code);
  if (!base) {
    return make_error(fmt::format("unknown base directory: {}", answer_text(code)));
  }
  return folder_of(*base, identifier);
}

}  // namespace gleanary::shell

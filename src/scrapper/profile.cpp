/*
 * Manages one persistent browser profile folder: starting the browser on it, reporting what it
 * holds and emptying it. The operations share no state in memory; each asks browser_profile_dir
 * for the path and looks at the disk anew, so they can be called in any order. Failures of the
 * file system come back as error results through std::error_code.
 */
#include "scrapper/profile.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "chrome/chrome_search.h"
#include "common/utf8.h"
#include "platform/path_search.h"
#include "platform/process.h"
#include "scrapper/session_setup.h"

namespace gleanary::scrapper {
namespace {

const char* flag_text(bool value) { return value ? "true" : "false"; }

}  // namespace

// Wrapping the search in a callable lets the caller of open_browser_session supply another way to
// find the binary.
ChromeFinder default_chrome_finder() {
  return [] { return chrome::find_chrome_binary(); };
}

std::vector<std::string> open_browser_args(const std::string& profile_text) {
  // "--disable-web-security" is deliberately absent: this is the user's everyday profile
  // with its log-ins, and that switch turns off the same-origin policy for all of it.
  std::vector<std::string> args{"--user-data-dir=" + profile_text,
                                "--profile-directory=Default",
                                "--remote-debugging-port=9222",
                                "--disable-features=VizDisplayCompositor",
                                "--no-first-run",
                                "--new-window"};
  // Chromium refuses to start as root without it.
  if (::geteuid() == 0 && std::find(args.begin(), args.end(), "--no-sandbox") == args.end()) {
    // The effective user id decides, so a process raised to root gets the switch as well.
    args.push_back("--no-sandbox");
  }
  return args;
}

Result<json::Value> open_browser_session(const ChromeFinder& find_chrome) {
  // Looked up before the folder is made, so a missing browser leaves no new profile folder behind.
  auto chrome = find_chrome();
  if (!chrome) return std::move(chrome).take_error();
  const auto profile = browser_profile_dir();
  std::error_code ec;
  // A folder that already exists is no error, so later launches reuse the profile.
  std::filesystem::create_directories(profile, ec);
  if (ec) return make_error(ec.message());
  // The program's path comes first, as argv[0], followed by the switches.
  std::vector<std::string> argv{chrome->string()};
  for (auto& arg : open_browser_args(path_text(profile))) argv.push_back(std::move(arg));
  auto started = platform::spawn_detached(argv);
  if (!started) return make_error(fmt::format("Failed to launch browser: {}", started.error()));
  return json::Value("Browser session opened with persistent profile");
}

json::Value get_browser_session_info() {
  const auto profile = browser_profile_dir();
  // Keys in hash order, as the page reads them by name.
  std::unordered_map<std::string, std::string> info;
  info["user_data_path"] = path_text(profile);
  const bool present = platform::path_exists(profile);
  info["profile_exists"] = flag_text(present);
  // Without a profile folder the three has_ keys are left out, not set to "false", so a reader
  // must allow for their absence.
  if (present) {
    // The same sub-folder that --profile-directory=Default selects at launch.
    const auto data = profile / "Default";
    info["has_bookmarks"] = flag_text(platform::path_exists(data / "Bookmarks"));
    info["has_cookies"] = flag_text(platform::path_exists(data / "Cookies"));
    info["has_history"] = flag_text(platform::path_exists(data / "History"));
  }
  json::Value out = json::Value::object();
  for (const auto& [key, value] : info) out[key] = value;
  return out;
}

Result<json::Value> clear_browser_session() {
  const auto profile = browser_profile_dir();
  // With nothing to delete this is a success, and no folder is created.
  if (!platform::path_exists(profile)) return json::Value("Browser session cleared successfully");
  std::error_code ec;
  // Deletion is not undone on failure: files removed before the error stay removed.
  std::filesystem::remove_all(profile, ec);
  if (ec) return make_error(fmt::format("Failed to clear browser session: {}", ec.message()));
  // Leaves an empty profile folder in place. If this step fails, the old data is already gone
  // although an error is returned.
  std::filesystem::create_directories(profile, ec);
  if (ec) {
    return make_error(
        fmt::format("Failed to recreate browser session directory: {}", ec.message()));
  }
  return json::Value("Browser session cleared successfully");
}

}  // namespace gleanary::scrapper

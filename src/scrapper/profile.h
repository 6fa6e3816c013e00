#pragma once
// The persistent browser profile that launched runs share: open it in a visible Chrome with
// remote debugging (which later runs attach to), report what it holds, and clear it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::scrapper {

using ChromeFinder = std::function<Result<std::filesystem::path>()>;
ChromeFinder default_chrome_finder();

// The arguments Chrome gets from open_browser_session for the profile at `profile_text`.
std::vector<std::string> open_browser_args(const std::string& profile_text);

// Starts Chrome on the profile, detached and reaped in the background; answers the JSON
// string "Browser session opened with persistent profile".
Result<json::Value> open_browser_session(const ChromeFinder& find_chrome = default_chrome_finder());

// {"user_data_path", "profile_exists"} and, when the folder exists, "has_bookmarks",
// "has_cookies", "has_history"; every value a "true"/"false" text. Never fails.
json::Value get_browser_session_info();

// Deletes the profile folder and makes it again, empty; a missing folder stays missing.
Result<json::Value> clear_browser_session();

}  // namespace gleanary::scrapper

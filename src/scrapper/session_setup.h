#pragma once
// Giving a run its browser: reuse the session stored under its id while the browser still
// answers, otherwise make sure ChromeDriver runs, take the persistent profile (waiting while
// another run's browser is on it), then attach to a Chrome that already serves remote
// debugging on 127.0.0.1:9222 or have ChromeDriver launch one on the profile folder, and store
// the new session under the id.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "json/value.h"
#include "records/run_request.h"
#include "scrapper/executor.h"
#include "scrapper/profile_hold.h"

namespace gleanary::scrapper {

// A run's browser settings are its request's browser configuration record.
using BrowserSettings = records::BrowserConfig;

// What a run gets when its request has no browser configuration at all: not headless,
// 1920x1080, timeout 1800 s (the implicit wait is capped at 30 s).
BrowserSettings default_browser_settings();

// The Chrome and ChromeDriver services this uses; tests put their own in.
struct DriverServices {
  std::function<Result<std::string>()> ensure_chromedriver_process;
  std::function<Result<std::string>()> get_chromedriver_url;
  std::function<Result<std::filesystem::path>()> find_chrome_binary;
  std::function<Result<ProfileHold>(const ProfileWait&)> hold_profile = scrapper::hold_profile;
  std::string debugging_address = "127.0.0.1:9222";
};
DriverServices default_driver_services();

// The run's browser session, stored in `executor.sessions` under `session_id`, or the error
// the run reports as "Failed to initialize browser: {}" (kWaitCancelled when `wait` ended by
// the run's cancel). A new session keeps the profile held until it is gone.
Result<SessionHandle> get_or_create_driver(
    ScrapperExecutor& executor, const std::string& session_id,
    const std::optional<BrowserSettings>& config,
    const DriverServices& services = default_driver_services(), const ProfileWait& wait = {});

// <local app data>/gleanary/browser_sessions/default_profile, falling back to the roaming
// folder, the home folder and the current directory. Worked out afresh; creates nothing.
std::filesystem::path browser_profile_dir();

// ChromeDriver's port from the ensure status text, else from the service address, else 9515.
std::uint16_t chromedriver_port(const std::string& status,
                                const std::function<Result<std::string>()>& get_url);

// A decimal port: optional "+", digits only, at most 65535.
std::optional<std::uint16_t> read_port(std::string_view text);

// True when GET http://{address}/json/version answers 2xx within a short limit.
bool is_remote_debugging_available(const std::string& address);

// The New Session capability document: attach when `attach` (to `debugging_address`), else
// launch `chrome_path` on `profile_path`.
json::Value session_capabilities(const BrowserSettings& settings, bool attach,
                                 const std::string& debugging_address,
                                 const std::string& chrome_path,
                                 const std::string& profile_path);

// The text between double quotes, with \\ \" \n \r \t \0 escaped and every other control
// character (below 0x20, and 0x7f) written as \u{hex}, e.g. \u{1b}.
std::string quoted_text(std::string_view text);

}  // namespace gleanary::scrapper

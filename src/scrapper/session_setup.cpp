#include "scrapper/session_setup.h"

#include <cstdio>
#include <limits>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "chrome/chrome_search.h"
#include "chrome/driver_service.h"
#include "common/utf8.h"
#include "logging/console.h"
#include "logging/logger.h"
#include "platform/folders.h"
#include "scrapper/element_search.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
using logging::console_line;

namespace {

constexpr std::uint16_t kFallbackDriverPort = 9515;
// A refused connection fails at once; this only bounds a listener that never answers.
constexpr std::chrono::seconds kProbeLimit{2};

// Adding an argument the list already holds leaves it unchanged.
void add_arg(json::Value& args, const std::string& arg) {
  for (const auto& held : args) {
    if (held.is_string() && held.get_ref<const std::string&>() == arg) return;
  }
  args.push_back(arg);
}

json::Value proxy_capability(const records::ProxyConfig& proxy, const std::string& address) {
  json::Value out = json::Value::object();
  out["proxyType"] = "manual";
  switch (proxy.proxy_type) {
    case records::ProxyType::Http:
      out["httpProxy"] = address;
      out["sslProxy"] = address;
      break;
    case records::ProxyType::Https:
      out["sslProxy"] = address;
      break;
    case records::ProxyType::Socks4:
      out["socksProxy"] = address;
      out["socksVersion"] = 4;
      break;
    case records::ProxyType::Socks5:
      out["socksProxy"] = address;
      out["socksVersion"] = 5;
      break;
  }
  return out;
}

std::string proxy_console_line(const records::ProxyConfig& proxy, const std::string& address) {
  switch (proxy.proxy_type) {
    case records::ProxyType::Http: return fmt::format("🔗 Configuring HTTP proxy: {}", address);
    case records::ProxyType::Https: return fmt::format("🔗 Configuring HTTPS proxy: {}", address);
    case records::ProxyType::Socks4:
      return fmt::format("🔗 Configuring SOCKS4 proxy: {} (IP whitelisting)", address);
    case records::ProxyType::Socks5:
      return fmt::format("🔗 Configuring SOCKS5 proxy: {} (IP whitelisting)", address);
  }
  return {};
}

std::string proxy_address(const records::ProxyConfig& proxy) {
  return fmt::format("{}:{}", proxy.host, proxy.port);
}

// Step 1: the stored session, if its browser still answers; a dead one is forgotten.
SessionHandle reuse_live_session(ScrapperExecutor& executor, const std::string& session_id) {
  SessionHandle stored = find_session(executor, session_id);
  if (!stored) return nullptr;
  if (stored->current_url().ok()) return stored;
  (void)take_session(executor, session_id);
  return nullptr;
}

}  // namespace

BrowserSettings default_browser_settings() {
  BrowserSettings settings;
  settings.headless = false;
  settings.window_size = std::make_pair(1920u, 1080u);
  settings.timeout = 1800;
  return settings;
}

DriverServices default_driver_services() {
  DriverServices services;
  services.ensure_chromedriver_process = [] { return chrome::ensure_chromedriver_process(); };
  services.get_chromedriver_url = [] { return chrome::get_chromedriver_url(); };
  services.find_chrome_binary = [] { return chrome::find_chrome_binary(); };
  return services;
}

std::filesystem::path browser_profile_dir() {
  std::filesystem::path base;
  if (auto local = platform::local_app_data_dir()) {
    base = *local;
  } else if (auto roaming = platform::roaming_app_data_dir()) {
    base = *roaming;
  } else if (auto home = platform::profile_dir()) {
    base = *home;
  } else {
    std::error_code ec;
    base = std::filesystem::current_path(ec);  // empty when even that fails: a relative path
  }
  return base / "gleanary" / "browser_sessions" / "default_profile";
}

std::optional<std::uint16_t> read_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::uint16_t chromedriver_port(const std::string& status,
                                const std::function<Result<std::string>()>& get_url) {
  if (status.find("port") != std::string::npos) {
    // The second piece of the text split at every "port ".
    const std::string marker = "port ";
    auto first = status.find(marker);
    if (first == std::string::npos) return kFallbackDriverPort;
    auto start = first + marker.size();
    auto next = status.find(marker, start);
    std::string_view piece(status.data() + start,
                           (next == std::string::npos ? status.size() : next) - start);
    return read_port(piece).value_or(kFallbackDriverPort);
  }
  auto url = get_url();
  if (!url) return kFallbackDriverPort;
  auto colon = url->rfind(':');
  if (colon == std::string::npos) return kFallbackDriverPort;
  return read_port(std::string_view(*url).substr(colon + 1)).value_or(kFallbackDriverPort);
}

bool is_remote_debugging_available(const std::string& address) {
  auto status = webdriver::http_get_status(fmt::format("http://{}/json/version", address),
                                           kProbeLimit);
  return status.ok() && *status >= 200 && *status <= 299;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

json::Value session_capabilities(const BrowserSettings& settings, bool attach,
                                 const std::string& debugging_address,
                                 const std::string& chrome_path,
                                 const std::string& profile_path) {
  json::Value caps = json::Value::object();
  caps["browserName"] = "chrome";
  json::Value options = json::Value::object();
  json::Value args = json::Value::array();
  if (attach) {
    options["debuggerAddress"] = debugging_address;
  } else {
    options["binary"] = chrome_path;
    add_arg(args, "--user-data-dir=" + profile_path);
    add_arg(args, "--enable-features=VizDisplayCompositor");
    add_arg(args, "--profile-directory=Default");
  }
  if (settings.headless) add_arg(args, "--headless");
  if (settings.window_size) {
    add_arg(args, fmt::format("--window-size={},{}", settings.window_size->first,
                              settings.window_size->second));
  }
  if (settings.user_agent) add_arg(args, "--user-agent=" + *settings.user_agent);
  for (const char* fixed :
       {"--no-sandbox", "--disable-dev-shm-usage", "--disable-blink-features=AutomationControlled",
        "--disable-extensions", "--no-first-run", "--disable-default-apps",
        "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
        "--disable-renderer-backgrounding"}) {
    add_arg(args, fixed);
  }
  // The driver talks to a browser it launches over a pipe rather than a port: the browser
  // quits when that pipe closes, so it cannot outlive a driver that was killed.
  if (!attach) add_arg(args, "--remote-debugging-pipe");
  options["args"] = std::move(args);
  caps["goog:chromeOptions"] = std::move(options);
  if (settings.proxy) {
    caps["proxy"] = proxy_capability(*settings.proxy, proxy_address(*settings.proxy));
  }
  return caps;
}

Result<SessionHandle> get_or_create_driver(ScrapperExecutor& executor,
                                           const std::string& session_id,
                                           const std::optional<BrowserSettings>& config,
                                           const DriverServices& services,
                                           const ProfileWait& wait) {
  if (SessionHandle live = reuse_live_session(executor, session_id)) return live;

  auto status = services.ensure_chromedriver_process();
  if (!status) {
    logging::log_error(fmt::format("Failed to ensure ChromeDriver service: {}", status.error()));
    return make_error(fmt::format("Failed to start ChromeDriver service: {}", status.error()));
  }
  logging::log_info(fmt::format("ChromeDriver service status: {}", *status));
  const std::uint16_t port = chromedriver_port(*status, services.get_chromedriver_url);
  const std::string driver_url = fmt::format("http://localhost:{}", port);

  auto chrome = services.find_chrome_binary();
  if (!chrome) return std::move(chrome).take_error();
  const std::string chrome_text = path_text(*chrome);
  logging::log_info(fmt::format("Using Chrome binary: {}", quoted_text(chrome_text)));

  const BrowserSettings settings = config ? *config : default_browser_settings();
  // Taken before the probe: a browser attached to is on the profile as much as a launched one.
  auto hold = services.hold_profile(wait);
  if (!hold) return std::move(hold).take_error();
  const bool attach =
      is_remote_debugging_available(services.debugging_address) && !settings.headless;
  std::string profile_text;
  if (attach) {
    logging::log_info(
        fmt::format("Attaching to existing browser session at {}", services.debugging_address));
  } else {
    const auto profile = browser_profile_dir();
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);
    if (ec) return make_error(ec.message());
    profile_text = path_text(profile);
  }
  if (settings.proxy) {
    console_line(proxy_console_line(*settings.proxy, proxy_address(*settings.proxy)));
  }
  json::Value caps = session_capabilities(settings, attach, services.debugging_address,
                                          chrome_text, profile_text);
  logging::log_info(fmt::format("Connecting to ChromeDriver at: {}", driver_url));

  auto created = webdriver::Session::create(driver_url, caps);
  if (!created) {
    return make_error(fmt::format(
        "Failed to create WebDriver session: {}. Make sure ChromeDriver is compatible with "
        "your Chrome version.",
        created.error()));
  }
  SessionHandle session = std::move(*created);
  session->keep_until_quit(std::move(*hold));
  if (settings.timeout) {
    // Capped at the wait the session returns to after an immediate search: a missing
    // element must fail a step within seconds, not after the run's whole timeout.
    const std::uint64_t ms = std::min(*settings.timeout, kRestoredImplicitWaitMs / 1000) * 1000;
    auto set = session->set_timeouts({std::nullopt, std::nullopt, ms});
    if (!set) {
      // Not stored, so nobody could end it later: end the browser now.
      (void)session->quit();
      return std::move(set).take_error();
    }
  }
  store_session(executor, session_id, session);
  return session;
}

}  // namespace gleanary::scrapper

#pragma once
// Drives the real application window: Xvfb, WebKitWebDriver, and the built program, which
// the driver starts with --automation. Every process started here is ended by its id, or with
// the test process when that dies first.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/child_process.h"

namespace gleanary::testing {

struct HttpAnswer {
  long status = 0;
  json::Value body;
};

class WindowDriver {
 public:
  // Empty when Xvfb and WebKitWebDriver are both installed, else what is missing.
  static std::string missing_tools();

  WindowDriver() = default;
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // Starts Xvfb with one screen of `screen` ("width"x"height"x"depth") and the driver; their
  // output goes into `log_dir`. Empty on success, else the reason.
  std::string start(const std::filesystem::path& log_dir, const std::string& screen = "1280x1024x24");
  // Starts the application (a new session); "" on success, else the reason.
  std::string open_app(const std::filesystem::path& binary, std::vector<std::string> extra_args = {});
  // Ends the session, which closes the window and ends the application.
  void close_app();

  HttpAnswer http(const std::string& method, const std::string& path, const json::Value& body,
                  long timeout_seconds = 30) const;
  // GET/POST on the session: the answer's "value".
  json::Value get(const std::string& what) const;
  json::Value post(const std::string& what, const json::Value& body) const;

  // Runs `expression` (a value or a promise) in the page: {"ok": value} or {"err": reason,
  // "type": typeof reason}.
  json::Value run_async(const std::string& expression) const;
  json::Value run_sync(const std::string& body) const;
  // Polls the boolean `expression` until it is true; false after `timeout`.
  bool wait_for(const std::string& expression,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Element commands; `css` must match.
  std::string find(const std::string& css) const;
  // The first element matching `css` whose text content, trimmed, equals `text`.
  std::string find_by_text(const std::string& css, const std::string& text) const;
  // False when the click did not land (another element, such as a closing overlay, was on top).
  bool click(const std::string& element) const;
  void send_keys(const std::string& element, const std::string& keys) const;
  // Key presses sent to the focused element through the actions API ("\uE009" is Control).
  void press_keys(const std::vector<std::string>& down_then_up) const;

  // The whole window as PNG bytes (element screenshots come back black); empty without one.
  std::string screenshot_png() const;
  // The program the driver started and every process below it, WebKit's own included.
  std::vector<pid_t> app_processes() const;

  const std::string& session() const { return session_; }
  // The Xvfb display number the window is on, for tools that send input through X.
  const std::string& display() const { return display_; }
  // Runs xdotool with `args` against the window's display, to its end or `limit`.
  Finished xdotool(std::vector<std::string> args, std::chrono::seconds limit = std::chrono::seconds(10)) const;

 private:
  int port_ = 0;  // a free loopback port chosen at start, so parallel test runs never meet
  pid_t xvfb_ = -1;
  pid_t driver_ = -1;
  SessionReaper driver_session_;  // everything the driver started, the application included
  std::string display_;
  std::string session_;
};

}  // namespace gleanary::testing

#pragma once
// A W3C WebDriver session on one server, shared by reference counting. Every request goes
// over the session's own keep-alive connection, one at a time, bounded by a fixed time limit
// (callers keep the implicit wait below it), and can be aborted from another thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "webdriver/element.h"
#include "webdriver/transport.h"
#include "webdriver/wire.h"

namespace gleanary::webdriver {

inline constexpr std::chrono::seconds kDefaultRequestLimit{120};

// Members left absent are not sent and keep the server's value.
struct Timeouts {
  std::optional<std::uint64_t> script_ms;
  std::optional<std::uint64_t> page_load_ms;
  std::optional<std::uint64_t> implicit_ms;
};

class Session;
using SessionHandle = std::shared_ptr<Session>;

class Session {
 public:
  // New Session at `server_url` (e.g. "http://localhost:9515") with `capabilities` sent as
  // {"capabilities":{"alwaysMatch":caps},"desiredCapabilities":caps}. An answer of HTTP 500
  // with "unknown error" is tried once more. Then sets script 60000, page load 60000 and
  // implicit 0 ms; if that fails the new session is deleted and the whole call fails.
  static Result<SessionHandle> create(const std::string& server_url,
                                      const json::Value& capabilities,
                                      std::chrono::milliseconds request_limit =
                                          kDefaultRequestLimit);

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }
  const json::Value& capabilities() const { return capabilities_; }

  // Delete Session. Runs even while requests are aborted: ending the session is what
  // follows an abandoned command. Lets go of the companion once answered, either way.
  Status quit();
  // Something that must last as long as the remote session (a lock on what its browser
  // uses): kept until quit() has been answered, or until this object goes.
  void keep_until_quit(std::shared_ptr<const void> companion);
  Status set_timeouts(const Timeouts& timeouts);

  Status navigate_to(const std::string& url);
  Status back();
  Status forward();
  Status refresh();
  // Fails when the answer is not an absolute URL.
  Result<std::string> current_url();
  Result<std::string> page_source();

  Result<Element> find_element(const Locator& locator);
  Result<std::vector<Element>> find_elements(const Locator& locator);
  Result<Element> find_element_from(const Element& parent, const Locator& locator);
  Result<std::vector<Element>> find_elements_from(const Element& parent, const Locator& locator);

  Status click(const Element& element);
  Status clear(const Element& element);
  Status send_keys(const Element& element, const std::string& text);
  Result<std::string> text(const Element& element);
  // Empty when the element has no such attribute.
  Result<std::optional<std::string>> attribute(const Element& element, const std::string& name);
  Result<json::Value> property(const Element& element, const std::string& name);
  Result<bool> is_displayed(const Element& element);

  // Execute Script (synchronous form); `args` is a JSON array (elements as Element::to_json).
  Result<json::Value> execute_script(const std::string& script,
                                     const json::Value& args = json::Value::array());
  // Set Window Rect with only the size; the position stays where it is.
  Status set_window_size(std::uint32_t width, std::uint32_t height);
  // The PNG bytes of the viewport.
  Result<std::string> take_screenshot();

  // Cuts short the request in flight and fails every later one (but quit) with
  // "WebDriver request aborted" until resume_requests.
  void abort_requests() { connection_.abort(); }
  void resume_requests() { connection_.resume(); }

  // The error text of the last request when it showed that the session cannot go on: the
  // driver could not be reached, or answered that the session or its window is gone. Empty
  // after any other answer. Polls end on it rather than count it as "not found yet".
  std::optional<std::string> lost() const;

  // The limit every request gets, whatever the implicit wait.
  std::chrono::milliseconds request_limit() const { return base_limit_; }

 private:
  Session(std::string server_url, std::chrono::milliseconds base_limit);

  Result<WireReply> exchange(HttpMethod method, const std::string& path, const json::Value& body,
                             bool honour_abort);
  Result<json::Value> command(HttpMethod method, const std::string& path,
                              const json::Value& body = json::Value::object(),
                              bool honour_abort = true);
  Status open(const json::Value& capabilities);
  void note_lost(std::optional<std::string> reason);
  std::string element_path(const Element& element, const std::string& tail) const;

  std::string server_url_;
  std::chrono::milliseconds base_limit_;
  std::string id_;
  json::Value capabilities_;
  std::mutex companion_mutex_;
  std::shared_ptr<const void> companion_;
  HttpConnection connection_;
  mutable std::mutex lost_mutex_;
  std::optional<std::string> lost_;
};

}  // namespace gleanary::webdriver

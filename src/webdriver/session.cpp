/*
 * Drives a remote browser over HTTP, one request per command. A command method builds a path and
 * body and calls command(), which adds the session prefix; exchange() sends the request, decodes
 * the reply and updates lost_. The as_* helpers then check the JSON's type, so an unexpected
 * answer becomes an error instead of a bad value. A session has to be opened by create() first,
 * since every later path contains id_. lost_ and companion_ each have a mutex of their own.
 */
#include "webdriver/session.h"

#include <algorithm>
#include <utility>

#include "common/base64.h"
#include "webdriver/path_segment.h"

namespace gleanary::webdriver {
namespace {

std::string trim_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// An absolute URL starts with a scheme: a letter, then letters, digits, "+", "-" or ".",
// then ":".
bool has_scheme(const std::string& text) {
  // "about:blank" passes, as the five characters before the colon are letters; "/a:b" fails on its
  // first character and "index.html" for want of a colon.
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text[0])) return false;
  return std::all_of(text.begin() + 1, text.begin() + static_cast<long>(colon), [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

Result<std::string> as_string(Result<json::Value> value) {
  if (!value) return std::move(value).take_error();
  if (!value->is_string()) return make_error("Invalid WebDriver response: expected a string");
  return value->get<std::string>();
}

Result<Element> as_element(Result<json::Value> value) {
  if (!value) return std::move(value).take_error();
  auto element = Element::from_json(*value);
  if (!element) return make_error("Invalid WebDriver response: expected an element reference");
  return *element;
}

// All or nothing: one item that is not a reference fails the whole list. An empty array is a
// success with no elements, so finding nothing is not an error here.
Result<std::vector<Element>> as_elements(Result<json::Value> value) {
  if (!value) return std::move(value).take_error();
  if (!value->is_array()) return make_error("Invalid WebDriver response: expected an array");
  std::vector<Element> elements;
  for (const auto& item : *value) {
    auto element = Element::from_json(item);
    if (!element) return make_error("Invalid WebDriver response: expected an element reference");
    elements.push_back(std::move(*element));
  }
  return elements;
}

// Drops the answer's value and keeps only success or the error.
Status as_status(Result<json::Value> value) {
  if (!value) return std::move(value).take_error();
  return {};
}

// Presence is what is tested, not the number, so an implicit wait of 0 is still sent.
json::Value timeouts_body(const Timeouts& timeouts) {
  json::Value body = json::Value::object();
  if (timeouts.script_ms) body["script"] = *timeouts.script_ms;
  if (timeouts.page_load_ms) body["pageLoad"] = *timeouts.page_load_ms;
  if (timeouts.implicit_ms) body["implicit"] = *timeouts.implicit_ms;
  return body;
}

}  // namespace

Session::Session(std::string server_url, std::chrono::milliseconds base_limit)
    : server_url_(trim_trailing_slash(std::move(server_url))), base_limit_(base_limit) {}

Result<SessionHandle> Session::create(const std::string& server_url,
                                      const json::Value& capabilities,
                                      std::chrono::milliseconds request_limit) {
  // The constructor is private, which rules out std::make_shared.
  SessionHandle session(new Session(server_url, request_limit));
  if (auto opened = session->open(capabilities); !opened) return std::move(opened).take_error();
  auto set = session->set_timeouts({60000, 60000, 0});
  if (!set) {
    // The browser is already running for this session: end it rather than leave it behind.
    (void)session->quit();
    // The caller gets the error from setting the timeouts; the outcome of quit() is dropped.
    return std::move(set).take_error();
  }
  return session;
}

// Goes through exchange() directly because there is no id yet for command() to put in the path.
// The capabilities are sent twice: W3C servers read "alwaysMatch", servers of the older protocol
// "desiredCapabilities".
Status Session::open(const json::Value& capabilities) {
  json::Value body = json::Value::object();
  body["capabilities"] = json::Value::object();
  body["capabilities"]["alwaysMatch"] = capabilities;
  body["desiredCapabilities"] = capabilities;
  auto reply = exchange(HttpMethod::kPost, "/session", body, true);
  // Only an answer from the server is retried; a request that failed on the way is returned as it
  // is.
  if (reply && !reply->ok && reply->http_status == 500 && reply->error_code == "unknown error") {
    reply = exchange(HttpMethod::kPost, "/session", body, true);
  }
  if (!reply) return std::move(reply).take_error();
  if (!reply->ok) return make_error(reply->error_text);
  const json::Value& value = reply->value;
  // A value that is not an object has no members to search, so the object test comes before find()
  // here and first in the condition below.
  auto id = value.is_object() ? value.find("sessionId") : value.end();
  if (!value.is_object() || id == value.end() || !id->is_string()) {
    return make_error("Invalid WebDriver response: no session id");
  }
  id_ = id->get<std::string>();
  auto caps = value.find("capabilities");
  if (caps != value.end()) capabilities_ = *caps;
  return {};
}

// Fails only when no reply came. An error answered by the driver is returned as a reply with `ok`
// false, which lets open() look at the status and code before giving up.
Result<WireReply> Session::exchange(HttpMethod method, const std::string& path,
                                    const json::Value& body, bool honour_abort) {
  // Only POST carries a body; GET and DELETE ignore `body`.
  std::string payload = method == HttpMethod::kPost ? body.dump() : std::string();
  bool unreachable = false;
  auto reply = connection_.send(method, server_url_ + path, payload, request_limit(),
                                honour_abort, &unreachable);
  if (!reply) {
    // Every outcome overwrites lost_. A failure not flagged as unreachable clears it, so such a
    // failure alone does not mark the session as lost.
    note_lost(unreachable ? std::optional<std::string>(reply.error()) : std::nullopt);
    return std::move(reply).take_error();
  }
  WireReply decoded = decode_reply(*reply);
  note_lost(!decoded.ok && means_session_gone(decoded.error_code)
                ? std::optional<std::string>(decoded.error_text)
                : std::nullopt);
  return decoded;
}

void Session::note_lost(std::optional<std::string> reason) {
  std::lock_guard lock(lost_mutex_);
  lost_ = std::move(reason);
}

// Returns a copy made under the lock, since another thread's request may replace the text at any
// moment.
std::optional<std::string> Session::lost() const {
  std::lock_guard lock(lost_mutex_);
  return lost_;
}

// For a session "ab", the path "/url" becomes "/session/ab/url", and the empty path used by quit()
// names the session itself. Here a driver's error answer turns into a failed Result with its text.
Result<json::Value> Session::command(HttpMethod method, const std::string& path,
                                     const json::Value& body, bool honour_abort) {
  auto reply = exchange(method, "/session/" + path_segment(id_) + path, body, honour_abort);
  if (!reply) return std::move(reply).take_error();
  if (!reply->ok) return make_error(std::move(reply->error_text));
  return std::move(reply->value);
}

// Only the id is encoded; `tail` is appended as it stands, so callers encode any name they put in
// it.
std::string Session::element_path(const Element& element, const std::string& tail) const {
  return "/element/" + path_segment(element.id) + tail;
}

Status Session::quit() {
  // The last argument lets this request through while others are aborted.
  Status ended = as_status(command(HttpMethod::kDelete, "", {}, false));
  std::shared_ptr<const void> companion;
  {
    std::lock_guard lock(companion_mutex_);
    // Swapped into a local declared outside the block, so whatever the companion does on release
    // runs after the mutex is unlocked. Doing this after the request keeps the companion alive
    // until the attempt to end the session is over.
    companion.swap(companion_);
  }
  return ended;
}

// A later call replaces the companion kept before.
void Session::keep_until_quit(std::shared_ptr<const void> companion) {
  std::lock_guard lock(companion_mutex_);
  companion_ = std::move(companion);
}

Status Session::set_timeouts(const Timeouts& timeouts) {
  return as_status(command(HttpMethod::kPost, "/timeouts", timeouts_body(timeouts)));
}

Status Session::navigate_to(const std::string& url) {
  json::Value body = json::Value::object();
  body["url"] = url;
  return as_status(command(HttpMethod::kPost, "/url", body));
}

// These commands take no parameters but still post "{}", the default body, since the protocol
// expects a JSON object with every POST.
Status Session::back() { return as_status(command(HttpMethod::kPost, "/back")); }
Status Session::forward() { return as_status(command(HttpMethod::kPost, "/forward")); }
Status Session::refresh() { return as_status(command(HttpMethod::kPost, "/refresh")); }

Result<std::string> Session::current_url() {
  auto url = as_string(command(HttpMethod::kGet, "/url"));
  // A failed request skips this test and returns its own error.
  if (url && !has_scheme(*url)) return make_error("relative URL without a base");
  return url;
}

Result<std::string> Session::page_source() {
  return as_string(command(HttpMethod::kGet, "/source"));
}

Result<Element> Session::find_element(const Locator& locator) {
  return as_element(command(HttpMethod::kPost, "/element", locator.to_json()));
}

Result<std::vector<Element>> Session::find_elements(const Locator& locator) {
  return as_elements(command(HttpMethod::kPost, "/elements", locator.to_json()));
}

// Searches below `parent`: the path becomes "/element/<id>/element", while the locator is sent as
// in find_element().
Result<Element> Session::find_element_from(const Element& parent, const Locator& locator) {
  return as_element(command(HttpMethod::kPost, element_path(parent, "/element"),
                            locator.to_json()));
}

Result<std::vector<Element>> Session::find_elements_from(const Element& parent,
                                                         const Locator& locator) {
  return as_elements(command(HttpMethod::kPost, element_path(parent, "/elements"),
                             locator.to_json()));
}

Status Session::click(const Element& element) {
  return as_status(command(HttpMethod::kPost, element_path(element, "/click")));
}

Status Session::clear(const Element& element) {
  return as_status(command(HttpMethod::kPost, element_path(element, "/clear")));
}

Status Session::send_keys(const Element& element, const std::string& text) {
  json::Value body = json::Value::object();
  body["text"] = text;
  return as_status(command(HttpMethod::kPost, element_path(element, "/value"), body));
}

Result<std::string> Session::text(const Element& element) {
  return as_string(command(HttpMethod::kGet, element_path(element, "/text")));
}

Result<std::optional<std::string>> Session::attribute(const Element& element,
                                                      const std::string& name) {
  auto value = command(HttpMethod::kGet, element_path(element, "/attribute/" + path_segment(name)));
  if (!value) return std::move(value).take_error();
  // The protocol answers null for a missing attribute, which stays distinct from an attribute that
  // is present but empty.
  if (value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return make_error("Invalid WebDriver response: expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

// A property can be any JSON value, so it is passed on without a type check.
Result<json::Value> Session::property(const Element& element, const std::string& name) {
  return command(HttpMethod::kGet, element_path(element, "/property/" + path_segment(name)));
}

Result<bool> Session::is_displayed(const Element& element) {
  auto value = command(HttpMethod::kGet, element_path(element, "/displayed"));
  if (!value) return std::move(value).take_error();
  if (!value->is_boolean()) return make_error("Invalid WebDriver response: expected a boolean");
  return value->get<bool>();
}

Result<json::Value> Session::execute_script(const std::string& script, const json::Value& args) {
  json::Value body = json::Value::object();
  body["script"] = script;
  // The protocol requires an array, so any other value is replaced by an empty one; a single
  // argument has to be wrapped by the caller.
  body["args"] = args.is_array() ? args : json::Value::array();
  return command(HttpMethod::kPost, "/execute/sync", body);
}

Status Session::set_window_size(std::uint32_t width, std::uint32_t height) {
  json::Value body = json::Value::object();
  body["width"] = width;
  body["height"] = height;
  return as_status(command(HttpMethod::kPost, "/window/rect", body));
}

Result<std::string> Session::take_screenshot() {
  auto text = as_string(command(HttpMethod::kGet, "/screenshot"));
  if (!text) return std::move(text).take_error();
  // The picture arrives as Base64 text; the returned string holds raw bytes and may contain zeros.
  auto bytes = base64_decode(*text);
  if (!bytes) return make_error("Invalid WebDriver response: screenshot is not Base64");
  return std::move(*bytes);
}

}  // namespace gleanary::webdriver

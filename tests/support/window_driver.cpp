/*
 * Runs the application on a private X display and controls it through WebDriver requests sent with
 * libcurl. start() brings up Xvfb and then the driver, open_app() creates the session, and the
 * page commands that follow put that session's id into their paths. Most of them go through get()
 * or post(), which unwrap the answer's "value", and many are scripts passed to run_sync(). The
 * display number read at start is also what the driver and xdotool are given as DISPLAY.
 */
#include "support/window_driver.h"

#include "common/base64.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"

#include <curl/curl.h>
#include <unistd.h>

#include <thread>

namespace gleanary::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// libcurl treats a return value other than the number of bytes offered as a failed transfer.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// JSON escaping also gives a valid JavaScript string literal, so text with quotes or backslashes
// can be spliced into a script.
std::string quoted(const std::string& text) { return json::Value(text).dump(); }

}  // namespace

std::string WindowDriver::missing_tools() {
  if (!on_path("Xvfb")) return "Xvfb is not installed";
  if (!on_path("WebKitWebDriver")) return "WebKitWebDriver is not installed";
  return "";
}

// The session is closed while the driver can still answer, then the driver and whatever it left
// running are ended, and the X server they draw on goes last.
WindowDriver::~WindowDriver() {
  close_app();
  end_process(driver_, true);
  driver_session_.end();
  end_process(xvfb_, false);
}

// On a failure after a process has started, its id stays in the member and the destructor ends it.
std::string WindowDriver::start(const fs::path& log_dir, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  xvfb_ = spawn_process({{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                         environment_with(""), fds[1], false, "", ""});
  // The parent must drop its copy of the write end; otherwise an Xvfb that exits early would never
  // produce end of file and the read below would block.
  close(fds[1]);
  if (xvfb_ <= 0) {
    close(fds[0]);
    return "Xvfb did not start";
  }
  // Xvfb picks the display and writes its number with a newline: "99\n" leaves "99" here, used
  // later as ":99".
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') display_.push_back(c);
  close(fds[0]);
  if (display_.empty()) return "Xvfb gave no display";

  port_ = free_port();
  // The driver leaves the application it started running when it is killed, and the
  // application's own ChromeDriver has a group of its own: the session holds them all.
  driver_ = spawn_process({{"WebKitWebDriver", "--port=" + std::to_string(port_)},
                           environment_with("DISPLAY=:" + display_), -1, false,
                           (log_dir / "driver.out").string(), (log_dir / "driver.err").string(), true});
  if (driver_ <= 0) return "WebKitWebDriver did not start";
  driver_session_ = SessionReaper(driver_);
  // A hundred rounds with 100 ms pauses give about 10 s, plus the time of the requests themselves,
  // each capped at 2 s. A refused connection yields no object and counts as not ready yet.
  for (int i = 0; i < 100; ++i) {
    const json::Value status = http("GET", "/status", nullptr, 2).body;
    if (status.is_object() && status.contains("value") && status["value"].is_object() &&
        status["value"].value("ready", false)) {
      return "";
    }
    std::this_thread::sleep_for(100ms);
  }
  return "WebKitWebDriver did not come up";
}

std::string WindowDriver::open_app(const fs::path& binary, std::vector<std::string> extra_args) {
  json::Value args = json::Value::array({"--automation"});
  for (auto& a : extra_args) args.push_back(std::move(a));
  json::Value caps = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "Gleanary"},
          {"webkitgtk:browserOptions", {{"binary", binary.string()}, {"args", args}}}}}}}};
  // POST /session hangs when the program never offers automation: time-boxed.
  HttpAnswer answer = http("POST", "/session", caps, 60);
  // A request that timed out or never connected has status 0 and ends up here too.
  if (answer.status != 200) return "no session: " + answer.body.dump();
  session_ = answer.body["value"]["sessionId"].get<std::string>();
  return "";
}

// The id is cleared whatever the driver answers, so a second call, such as the destructor's, sends
// nothing.
void WindowDriver::close_app() {
  if (session_.empty()) return;
  http("DELETE", "/session/" + session_, nullptr, 20);
  session_.clear();
}

// Status 0 means the transfer itself failed. Each call uses its own curl handle, so no options
// carry over between requests.
HttpAnswer WindowDriver::http(const std::string& method, const std::string& path,
                              const json::Value& body, long timeout_seconds) const {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  std::string text;
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  const std::string payload = body.is_null() ? "" : body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so `payload` has to live until the transfer is done.
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = json::Value::parse(text, nullptr, false);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// The HTTP status is dropped here, so a driver error comes back as an ordinary value. Callers that
// need the status use http() directly, as click() does.
json::Value WindowDriver::get(const std::string& what) const {
  HttpAnswer a = http("GET", "/session/" + session_ + what, nullptr);
  return a.body.is_object() && a.body.contains("value") ? a.body["value"] : json::Value();
}

json::Value WindowDriver::post(const std::string& what, const json::Value& body) const {
  HttpAnswer a = http("POST", "/session/" + session_ + what, body);
  return a.body.is_object() && a.body.contains("value") ? a.body["value"] : json::Value();
}

// Starting from a resolved promise turns even a synchronous throw in `expression` into a
// rejection, so `done` is called for it too. Undefined becomes null because JSON would drop the
// "ok" key, and an Error is turned into text because its message would not survive serialising.
json::Value WindowDriver::run_async(const std::string& expression) const {
  const std::string script =
      "const done = arguments[arguments.length - 1];"
      "Promise.resolve().then(() => " + expression + ")"
      ".then((v) => done({ok: v === undefined ? null : v}), (e) => done({err: e instanceof Error ? "
      "'Error: ' + e.message : e, type: typeof e}));";
  return post("/execute/async", {{"script", script}, {"args", json::Value::array()}});
}

json::Value WindowDriver::run_sync(const std::string& body) const {
  return post("/execute/sync", {{"script", body}, {"args", json::Value::array()}});
}

// The condition is tried at least once, even with a zero timeout.
bool WindowDriver::wait_for(const std::string& expression, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    // An exception counts as not true yet, so an expression may touch elements that do not exist
    // so far. A driver error is not a boolean and keeps the polling going as well.
    const json::Value v = run_sync("try { return !!(" + expression + "); } catch (e) { return false; }");
    if (v.is_boolean() && v.get<bool>()) return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

namespace {
// W3C WebDriver's key for an element reference; an error answer is an object too.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

std::string element_id(const json::Value& v) {
  if (!v.is_object() || !v.contains(kElementKey) || !v[kElementKey].is_string()) return "";
  return v[kElementKey].get<std::string>();
}
}  // namespace

// Empty when nothing matches, since the error object lacks the element key.
std::string WindowDriver::find(const std::string& css) const {
  return element_id(post("/element", {{"using", "css selector"}, {"value", css}}));
}

std::string WindowDriver::find_by_text(const std::string& css, const std::string& text) const {
  // The element is handed back by the script itself, which the driver answers as a reference.
  const json::Value v = run_sync("return [...document.querySelectorAll(" + quoted(css) +
                                 ")].find((e) => e.textContent.trim() === " + quoted(text) +
                                 ") || null;");
  return element_id(v);
}

bool WindowDriver::click(const std::string& element) const {
  return http("POST", "/session/" + session_ + "/element/" + element + "/click", json::Value::object()).status == 200;
}

void WindowDriver::send_keys(const std::string& element, const std::string& keys) const {
  post("/element/" + element + "/value", {{"text", keys}});
}

// Keys go down in order and come up in reverse: {Control, "a"} becomes Control down, a down, a up,
// Control up.
void WindowDriver::press_keys(const std::vector<std::string>& keys) const {
  json::Value actions = json::Value::array();
  for (const auto& k : keys) actions.push_back({{"type", "keyDown"}, {"value", k}});
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    actions.push_back({{"type", "keyUp"}, {"value", *it}});
  }
  post("/actions", {{"actions", json::Value::array({{{"type", "key"}, {"id", "keyboard"}, {"actions", actions}}})}});
  // Releasing the actions resets the driver's input state, so no key stays held for the next call.
  http("DELETE", "/session/" + session_ + "/actions", nullptr);
}

// The script only schedules the frames and returns at once, so the dot is still changing while the
// screenshot is requested. It removes itself on the 60th frame.
std::string WindowDriver::screenshot_png() const {
  // The driver takes the picture after the view's next drawing update, and a page at rest
  // painted without compositing sends none: a pixel in the corner changes for a few frames.
  run_sync(R"JS(
    const dot = document.createElement('div');
    dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;z-index:2147483647;pointer-events:none';
    document.body.appendChild(dot);
    let n = 0;
    const tick = () => {
      dot.style.background = n % 2 ? '#000' : '#010101';
      if (++n < 60) requestAnimationFrame(tick); else dot.remove();
    };
    requestAnimationFrame(tick);)JS");
  const json::Value shot = get("/screenshot");
  if (!shot.is_string()) return "";
  return base64_decode(shot.get<std::string>()).value_or("");
}

Finished WindowDriver::xdotool(std::vector<std::string> args, std::chrono::seconds limit) const {
  SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = environment_with("DISPLAY=:" + display_);
  return run_to_end(options, limit);
}

// The driver's own id is left out, so an empty result means no application process is running
// under it.
std::vector<pid_t> WindowDriver::app_processes() const {
  std::vector<pid_t> found;
  for (pid_t pid : process_tree(driver_)) {
    if (pid != driver_) found.push_back(pid);
  }
  return found;
}

}  // namespace gleanary::testing

/*
 * Drives the real program through WebDriver for the page tests: it prepares a temporary home,
 * starts the driver once, and opens and closes the app in it as often as a test asks. Most helpers
 * build a script, run it in the page and turn the answer into a plain value, and native() reaches
 * the program's own commands the same way. Canvas helpers put a shared prelude before their
 * script, so they work whether or not the canvas sits in a frame. Waiting is done by polling, and
 * start_app() has to come before any helper that talks to the page.
 */
#include "e2e/page_fixture.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "chrome/chrome_search.h"

namespace gleanary::e2e {
namespace fs = std::filesystem;

namespace {
// JSON string syntax is also valid JavaScript, so the result can be spliced into a script as a
// literal.
std::string quoted(const std::string& text) { return json::Value(text).dump(); }

// Rectangles inside the frame count from the frame's corner, pointer input from the window's. With
// a frame at left 300 and a border of 1, a card at 60 has topRect left 361, and fire() turns a
// clientX of 361 back into 60. Events are built with the constructor of the element's own window,
// since a frame has its own set.
const char* const kCanvasPrelude = R"JS(
  const canvasDoc = () => document.querySelector('[data-testid=canvas-frame]')?.contentDocument ?? document;
  const frameOffset = (el) => {
    const frame = el.ownerDocument.defaultView.frameElement;
    if (!frame) return { x: 0, y: 0 };
    const r = frame.getBoundingClientRect();
    return { x: r.left + frame.clientLeft, y: r.top + frame.clientTop };
  };
  const topRect = (el) => {
    const r = el.getBoundingClientRect(), o = frameOffset(el);
    return { left: r.left + o.x, top: r.top + o.y, right: r.right + o.x, bottom: r.bottom + o.y, width: r.width, height: r.height };
  };
  const fire = (el, Kind, type, init = {}) => {
    const o = frameOffset(el), own = { ...init };
    if ('clientX' in own) own.clientX -= o.x;
    if ('clientY' in own) own.clientY -= o.y;
    return el.dispatchEvent(new el.ownerDocument.defaultView[Kind](type, own));
  };
)JS";
}  // namespace

// Returns false when Chrome, its version or the driver binary can't be found. Chrome's version is
// written for both entries; the driver itself is not asked for its own.
bool install_current_driver_record(const testing::TempHome& home) {
  auto chrome = chrome::find_chrome_executable();
  if (!chrome) return false;
  auto version = chrome::get_chrome_version(*chrome);
  if (!version) return false;
  const fs::path driver = "/usr/bin/chromedriver";
  if (!fs::exists(driver)) return false;
  const fs::path dir = home.data_home() / "com.gleanary.app/chromedriver";
  fs::create_directories(dir);
  json::Value record = {{"chrome_version", *version},
                        {"chromedriver_version", *version},
                        {"chromedriver_path", driver.string()},
                        {"installed_at", "2025-01-01T00:00:00Z"}};
  std::ofstream(dir / "installation.json") << record.dump(2);
  return true;
}

void PageE2E::SetUp() {
  // A skip here ends SetUp and the test body never runs, but TearDown still does, so close_app()
  // is also called with no app open.
  if (auto missing = testing::WindowDriver::missing_tools(); !missing.empty()) GTEST_SKIP() << missing;
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  if (with_current_driver()) {
    ASSERT_TRUE(install_current_driver_record(home_)) << "no Chrome or chromedriver on this machine";
  }
}

void PageE2E::TearDown() { driver_.close_app(); }

bool PageE2E::main_screen_shown() const {
  return driver_.wait_for("document.querySelector('[data-testid=header-title]')");
}

void PageE2E::launch_app() {
  // The driver hands its environment to the program, so it starts once the test has set it.
  if (!driver_started_) {
    ASSERT_EQ(driver_.start(home_.path(), screen_), "");
    driver_started_ = true;
  }
  ASSERT_EQ(driver_.open_app(kApp), "");
}

void PageE2E::start_app() {
  launch_app();
  ASSERT_TRUE(main_screen_shown()) << driver_.run_sync("return document.body.innerText;").dump();
}

// Reads what the file under the test's home holds at this moment, or gives an empty string when it
// can't be opened.
std::string PageE2E::program_output() const {
  std::ifstream in(home_.path() / "driver.out");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PageE2E::alert_text() const {
  // No open alert is an ordinary answer here, so the status is checked and asked again: 100 tries
  // 100 ms apart, about ten seconds, before the marker text is returned.
  for (int i = 0; i < 100; ++i) {
    testing::HttpAnswer a = driver_.http("GET", "/session/" + driver_.session() + "/alert/text", nullptr);
    if (a.status == 200) return a.body["value"].get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "<no alert>";
}

void PageE2E::answer_alert(bool accept) const {
  driver_.post(accept ? "/alert/accept" : "/alert/dismiss", json::Value::object());
}

bool PageE2E::page_text_has(const std::string& text) const {
  // innerText leaves out text that is not rendered, so hidden elements don't count.
  return driver_.wait_for("document.body.innerText.includes(" + quoted(text) + ")");
}

void PageE2E::restart_app() {
  driver_.close_app();
  start_app();
}

void PageE2E::reload_page() {
  driver_.run_sync("location.reload();");
  ASSERT_TRUE(driver_.wait_for("document.readyState === 'complete'"));
  // A complete document may not have drawn the main screen yet, so the header is awaited as well.
  ASSERT_TRUE(main_screen_shown());
}

json::Value PageE2E::native(const std::string& command, const json::Value& args) const {
  // The arguments' JSON serves directly as a JavaScript object literal.
  return driver_.run_async("window.__GLEANARY_INTERNALS__.invoke(" + quoted(command) + ", " + args.dump() + ")");
}

json::Value PageE2E::native_ok(const std::string& command, const json::Value& args) const {
  json::Value answer = native(command, args);
  // A failure is recorded but does not stop the test, because a function returning a value can't
  // use ASSERT; the caller then gets a null value.
  EXPECT_TRUE(answer.is_object() && answer.contains("ok")) << command << ": " << answer.dump();
  return answer.is_object() && answer.contains("ok") ? answer["ok"] : json::Value();
}

void PageE2E::click_text(const std::string& css, const std::string& text) const {
  const std::string probe = "[...document.querySelectorAll(" + quoted(css) +
                            ")].some((e) => e.textContent.trim() === " + quoted(text) + ")";
  ASSERT_TRUE(driver_.wait_for(probe)) << "no " << css << " reading " << text;
  // A dialog's closing fade may still cover the element for a moment.
  for (int attempt = 0; attempt < 40; ++attempt) {
    // Looked up anew on each attempt, since a redraw may have replaced the element. Forty attempts
    // with 50 ms pauses give a covering fade at least two seconds to clear.
    const std::string element = driver_.find_by_text(css, text);
    if (!element.empty() && driver_.click(element)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "could not click " << css << " reading " << text;
}

std::string PageE2E::text_of(const std::string& css) const {
  const json::Value v = driver_.run_sync("const e = document.querySelector(" + quoted(css) +
                                         "); return e ? e.textContent : null;");
  // A missing element and an empty one both give "".
  return v.is_string() ? v.get<std::string>() : "";
}

std::string PageE2E::local_storage(const std::string& key) const {
  const json::Value v = driver_.run_sync("return localStorage.getItem(" + quoted(key) + ");");
  // The marker tells a key that is not set from one holding an empty string.
  return v.is_string() ? v.get<std::string>() : "<absent>";
}

void PageE2E::pointer(const json::Value& steps) const {
  driver_.post("/actions",
               {{"actions", {{{"type", "pointer"}, {"id", "mouse"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", steps}}}}});
  // Releases whatever the steps left pressed and resets the pointer's state, so the next gesture
  // starts afresh.
  driver_.http("DELETE", "/session/" + driver_.session() + "/actions", nullptr);
}

void PageE2E::drag(int x, int y, int to_x, int to_y) const {
  json::Value steps = json::Value::array();
  steps.push_back({{"type", "pointerMove"}, {"duration", 0}, {"x", x}, {"y", y}});
  steps.push_back({{"type", "pointerDown"}, {"button", 0}});
  // The move takes 100 ms so that it passes as a motion with the button held and not as a single
  // jump.
  steps.push_back({{"type", "pointerMove"}, {"duration", 100}, {"x", to_x}, {"y", to_y}});
  steps.push_back({{"type", "pointerUp"}, {"button", 0}});
  pointer(steps);
}

json::Value PageE2E::canvas_run(const std::string& body) const {
  // The body is run as a function's body, so it must use return to hand a value back.
  return driver_.run_sync(std::string(kCanvasPrelude) + body);
}

bool PageE2E::canvas_wait(const std::string& expression, std::chrono::milliseconds timeout) const {
  // wait_for() takes an expression, so the prelude's declarations are wrapped in a function called
  // on the spot.
  return driver_.wait_for("(() => {" + std::string(kCanvasPrelude) + "return (" + expression + "); })()", timeout);
}

PageE2E::InCanvas::InCanvas(const PageE2E& page) : page_(page) {
  // The script hands the frame back as an element reference, or null when there is none.
  const json::Value frame = page_.driver_.run_sync("return document.querySelector('[data-testid=canvas-frame]');");
  // Without a frame the canvas is in the page itself; switched_ stays false and the destructor
  // leaves the driver's context alone.
  if (!frame.is_object()) return;
  page_.driver_.post("/frame", {{"id", frame}});
  switched_ = true;
}

// Goes back to the page when the scope ends, even if an assertion returns early, so later lookups
// don't stay inside the frame.
PageE2E::InCanvas::~InCanvas() {
  if (switched_) page_.driver_.post("/frame/parent", json::Value::object());
}

}  // namespace gleanary::e2e

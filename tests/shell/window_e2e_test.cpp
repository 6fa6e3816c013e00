// Drives the real window: Xvfb, WebKitWebDriver, and the built program started by the driver
// with --automation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_commands.h"
#include "json/value.h"
#include "support/browser_processes.h"
#include "support/temp_home.h"
#include "support/window_driver.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;
using testing::environment_with;
using testing::HttpAnswer;

const fs::path kApp = fs::path(GLEANARY_BINARY_DIR) / "gleanary";

// Gives each test its own home, display driver and open window. Tests talk to the page in two
// ways: plain WebDriver requests through http and get, and scripts through run_async, whose answer
// holds either "ok" or "err".
class WindowE2E : public ::testing::Test {
 protected:
  // The order matters: the driver must run before it can open the application, and the session id
  // is read only after that succeeded. A skip or a failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    if (const std::string missing = testing::WindowDriver::missing_tools(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(fs::exists(kApp)) << kApp;
    const std::string started = driver_.start(home_.path());
    ASSERT_EQ(started, "");
    const std::string opened = driver_.open_app(kApp);
    ASSERT_EQ(opened, "");
    session_ = driver_.session();
  }

  HttpAnswer http(const std::string& method, const std::string& path, const json::Value& body) {
    return driver_.http(method, path, body);
  }

  json::Value run_async(const std::string& body) { return driver_.run_async(body); }

  // Reads one property of the session, so "/title" becomes GET /session/<id>/title. A status other
  // than 200 is recorded as a failure but does not stop the test, and the value is still returned.
  json::Value get(const std::string& what) {
    HttpAnswer a = http("GET", "/session/" + session_ + what, nullptr);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body["value"];
  }

  // Declared before the driver, so it is destroyed after it: the home outlives the driver object
  // that was started with it.
  testing::TempHome home_;
  testing::WindowDriver driver_;
  std::string session_;
};

TEST_F(WindowE2E, PageLoadsFromThePrivateOriginAndReachesNativeCommands) {
  EXPECT_EQ(get("/title"), "Gleanary");
  EXPECT_TRUE(get("/url").get<std::string>().starts_with("gleanary://localhost/"));
  HttpAnswer root = http("POST", "/session/" + session_ + "/element",
                         {{"using", "css selector"}, {"value", "#root"}});
  EXPECT_EQ(root.status, 200) << root.body.dump();

  // The one main window at its configured size (no window manager adds a frame under Xvfb).
  json::Value rect = get("/window/rect");
  EXPECT_EQ(rect["width"], 1280);
  EXPECT_EQ(rect["height"], 800);
  // It cannot be made smaller than its minimum.
  HttpAnswer shrunk = http("POST", "/session/" + session_ + "/window/rect",
                           {{"width", 600}, {"height", 400}});
  // The answer carries the size really applied: asking for 600 by 400 is raised to 1024 by 640.
  EXPECT_EQ(shrunk.body["value"]["width"], 1024) << shrunk.body.dump();
  EXPECT_EQ(shrunk.body["value"]["height"], 640) << shrunk.body.dump();

  json::Value greeting = run_async("window.__GLEANARY_INTERNALS__.invoke('greet', {name: 'x'})");
  // The expected text comes from calling the same native function directly, so the wording of the
  // greeting can change without touching this test.
  EXPECT_EQ(greeting["ok"], app::greet("x")) << greeting.dump();

  // Rejections carry the native text as a plain string.
  json::Value missing = run_async("window.__GLEANARY_INTERNALS__.invoke('no_such_command')");
  EXPECT_EQ(missing["err"], "Command no_such_command not found") << missing.dump();
  EXPECT_EQ(missing["type"], "string");

  // A refused command has its own error text, distinct from the "not found" given for an unknown
  // one.
  json::Value refused = run_async("window.__GLEANARY_INTERNALS__.invoke('plugin:window|set_size', {})");
  EXPECT_EQ(refused["err"], "Command plugin:window|set_size not allowed by ACL") << refused.dump();

  // The handler is passed as the id that transformCallback returns, since a function cannot travel
  // in the message. The answer is the listener's unsigned id.
  json::Value listened = run_async(
      "window.__GLEANARY_INTERNALS__.invoke('plugin:event|listen', {event: 'scrapper-progress', "
      "target: {kind: 'Any'}, handler: window.__GLEANARY_INTERNALS__.transformCallback(() => {})})");
  EXPECT_TRUE(listened["ok"].is_number_unsigned()) << listened.dump();
}

// Tries two kinds of frame: one sandboxed without allow-same-origin, which has an opaque origin,
// and a plain srcdoc frame, which shares the page's origin. The second shows that origin alone
// does not grant access. The listener compares e.source with its own frame, so an answer from the
// other frame is not mistaken for it, and a silent frame rejects after 10 seconds instead of
// hanging.
TEST_F(WindowE2E, OnlyTheTopFrameReachesNativeCommands) {
  // Each sub-frame posts straight to the message channel it sees, as a hostile frame would, and
  // hands the answers up to the top frame; the top frame itself posts without the bridge too.
  const json::Value got = run_async(R"JS((async () => {
    const probe = `<script>
      const post = (cmd) => window.webkit.messageHandlers.gleanary
        .postMessage(JSON.stringify({ cmd: cmd, args: {} })).then(JSON.parse);
      Promise.all([post("get_all_projects"), post("plugin:app|name")])
        .then((answers) => parent.postMessage(answers, "*"),
              (e) => parent.postMessage(["failed: " + e], "*"));
    <\/script>`;
    const answers = (attributes) => new Promise((resolve, reject) => {
      const frame = document.createElement("iframe");
      Object.assign(frame, attributes, { srcdoc: probe });
      const timer = setTimeout(() => reject("no answer from the frame"), 10000);
      window.addEventListener("message", (e) => {
        if (e.source !== frame.contentWindow) return;
        clearTimeout(timer);
        resolve(e.data);
      });
      document.body.appendChild(frame);
    });
    const frames = {
      sandboxed: await answers({ sandbox: "allow-scripts" }),
      sameOrigin: await answers({}),
    };
    const direct = await window.webkit.messageHandlers.gleanary
      .postMessage(JSON.stringify({ cmd: "get_all_projects", args: {} })).then(JSON.parse);
    const top = await window.__GLEANARY_INTERNALS__.invoke("get_all_projects");
    return { frames, direct, top };
  })())JS");
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  // Promise.all keeps the order of its requests, so the answers can be compared as a whole:
  // projects first, then the name. A refusal arrives as an object with an "error" key, not as a
  // rejected promise.
  const json::Value refused = json::Value::array(
      {{{"error", "Command get_all_projects not allowed by ACL"}},
       {{"error", "Command plugin:app|name not allowed by ACL"}}});
  EXPECT_EQ(got["ok"]["frames"]["sandboxed"], refused) << got.dump();
  EXPECT_EQ(got["ok"]["frames"]["sameOrigin"], refused) << got.dump();
  // Being the top frame is not enough by itself: a message posted without the bridge gets the same
  // refusal as one from a sub-frame.
  EXPECT_EQ(got["ok"]["direct"], refused[0]) << got.dump();
  // The same command through the bridge succeeds, and the list is empty because the home is new.
  EXPECT_EQ(got["ok"]["top"], json::Value::array()) << got.dump();
}

// Two listeners share one event so that the second can show when the later emit has been
// delivered. The first unsubscribes between the emits; once the second holds two entries, the
// first must still hold one. Waiting on the list lengths is needed because the test does not
// assume delivery is finished when emit resolves.
TEST_F(WindowE2E, EventsReachListenersUntilTheyUnsubscribe) {
  // The page's own emit goes through the native event path back to the page's listeners.
  json::Value got = run_async(R"JS((async () => {
    const I = window.__GLEANARY_INTERNALS__, E = window.__GLEANARY_EVENT_PLUGIN_INTERNALS__;
    const first = [], second = [];
    const until = (list, n) => new Promise((resolve) => {
      const check = () => (list.length >= n ? resolve() : setTimeout(check, 20));
      check();
    });
    const stopFirst = await E.listen("probe", (e) => first.push(e));
    await E.listen("probe", (e) => second.push(e.payload));
    await I.invoke("plugin:event|emit", { event: "probe", payload: { n: 1, s: "a\u2028b" } });
    await until(first, 1);
    await until(second, 1);
    await stopFirst();
    await I.invoke("plugin:event|emit", { event: "probe", payload: { n: 2 } });
    await until(second, 2);
    return { first, second };
  })())JS");
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  const json::Value& first = got["ok"]["first"];
  ASSERT_EQ(first.size(), 1u) << got.dump();
  EXPECT_EQ(first[0]["event"], "probe");
  EXPECT_TRUE(first[0]["id"].is_number_unsigned());
  // U+2028 is a line separator that older JavaScript did not allow inside string literals, so it
  // checks that the payload survives the trip to the page unchanged.
  EXPECT_EQ(first[0]["payload"], json::Value({{"n", 1}, {"s", "a\u2028b"}}));
  EXPECT_EQ(got["ok"]["second"], json::Value::parse(R"([{"n":1,"s":"a\u2028b"},{"n":2}])"));
}

TEST_F(WindowE2E, PageCannotNavigateAwayFromTheApplication) {
  // The promise resolves after 500 ms to give a navigation time to take effect. Its result is
  // ignored, since only the address afterwards matters.
  run_async("new Promise((r) => { window.location.href = 'http://127.0.0.1:9/elsewhere'; setTimeout(r, 500); })");
  EXPECT_TRUE(get("/url").get<std::string>().starts_with("gleanary://localhost/"));
}

TEST_F(WindowE2E, ClosingTheWindowEndsTheChromeDriverItStarted) {
  if (!fs::exists(testing::kChromeDriver)) GTEST_SKIP() << "chromium-driver is not installed";
  const fs::path folder = home_.data_home() / "com.gleanary.app/chromedriver";
  fs::create_directories(folder);
  fs::create_symlink(testing::kChromeDriver, folder / "chromedriver");
  // The link lies in this test's own home, so searching for its path finds this test's driver and
  // not one started elsewhere.
  const std::string driver_path = (folder / "chromedriver").string();

  json::Value started =
      run_async("window.__GLEANARY_INTERNALS__.invoke('start_chromedriver_service')");
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  // The driver has to be found while the window is open; otherwise the later wait for it to vanish
  // would pass without showing anything.
  ASSERT_FALSE(testing::processes_with_arg(driver_path).empty());

  // Ending the session closes the window the way a user's close does.
  driver_.close_app();
  bool gone = false;
  // Polls up to 100 times, 100 ms apart, so the driver gets about 10 seconds to end.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = testing::processes_with_arg(driver_path).empty();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the driver outlived the window";
  // After a failure the leftover driver is killed here, so that it does not outlive the test as
  // well.
  if (!gone) testing::kill_and_reap(testing::processes_with_arg(driver_path));
}

// How a start without a display ended: the exit code and the lines on standard error.
struct StartEnded {
  // Stays -1 when the program could not be started, could not be waited for or was ended by a
  // signal, so none of these can pass for the expected 101.
  int exit_code = -1;
  std::vector<std::string> err_lines;
};

// Runs the program to its end with standard error going to a file. The file is read only after
// waitpid returns, when the program has finished writing. The wait has no time limit, so a program
// that does not exit blocks the test.
StartEnded start_without_display(const testing::TempHome& home) {
  const fs::path err = home.path() / "err.txt";
  StartEnded ended;
  const pid_t pid =
      testing::spawn_process({{kApp.string()}, environment_with(""), -1, false, "", err.string()});
  int status = 0;
  // The start is checked first, because waitpid with a pid of zero or below would wait for other
  // children; status is examined only once this child has been collected.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return ended;
  ended.exit_code = WEXITSTATUS(status);
  std::ifstream err_in(err);
  for (std::string line; std::getline(err_in, line);) ended.err_lines.push_back(line);
  return ended;
}

TEST(StartupFailure, UnusableDatabaseFolderEndsWith101BeforeAnyWindow) {
  testing::TempHome home;
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  // The application's data folder is a file, so no database folder can be made inside it.
  fs::create_directories(home.data_home());
  std::ofstream(home.data_home() / "Gleanary") << "not a folder";
  const StartEnded ended = start_without_display(home);
  EXPECT_EQ(ended.exit_code, 101);
  // One line about the folder, then the fatal message.
  ASSERT_EQ(ended.err_lines.size(), 2u);
  // Only the prefix is fixed; the text after it depends on the underlying error.
  EXPECT_TRUE(ended.err_lines.back().starts_with("Failed to initialize database: ")) << ended.err_lines.back();
}

TEST(StartupFailure, WithoutADisplayTheShellEndsWith101AfterTheDatabase) {
  testing::TempHome home;
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  const StartEnded ended = start_without_display(home);
  EXPECT_EQ(ended.exit_code, 101);
  // Fatal on purpose: calling back() on an empty list is undefined.
  ASSERT_FALSE(ended.err_lines.empty());
  EXPECT_EQ(ended.err_lines.back(), "error while running the application: cannot open the display");
  // The database was set up before the shell was asked for a window.
  EXPECT_TRUE(fs::exists(home.data_home() / "Gleanary/database"));
}

}  // namespace
}  // namespace gleanary::shell

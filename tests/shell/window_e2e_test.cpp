// Drives the real window: Xvfb, WebKitWebDriver, and the built program started by the driver
// with --automation.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_commands.h"
#include "json/value.h"
#include "support/temp_home.h"

extern char** environ;

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kDriverPort = 4545;
const fs::path kApp = fs::path(GLEANARY_BINARY_DIR) / "gleanary";

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> environment_with(const std::string& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=")) continue;
    env.emplace_back(*e);
  }
  if (!extra.empty()) env.push_back(extra);
  return env;
}

struct SpawnOptions {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int fd3 = -1;               // handed to the child as descriptor 3
  bool own_group = false;     // a process group of its own, ended as a whole
  std::string stdout_path;    // empty: /dev/null
  std::string stderr_path;
};

pid_t spawn(const SpawnOptions& o) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, o.stdout_path.empty() ? "/dev/null" : o.stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, o.stderr_path.empty() ? "/dev/null" : o.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, o.fd3, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (o.own_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> argv, envp;
  for (const auto& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : o.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// Ends a child this test started, and everything in its group when it has one.
void end_child(pid_t pid, bool group) {
  if (pid <= 0) return;
  kill(group ? -pid : pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

struct HttpAnswer {
  long status = 0;
  json::Value body;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One W3C WebDriver request; every request is time-boxed, POST /session can hang.
HttpAnswer http(const std::string& method, const std::string& path, const json::Value& body,
                long timeout_seconds = 30) {
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  std::string text;
  const std::string url = "http://127.0.0.1:" + std::to_string(kDriverPort) + path;
  const std::string payload = body.is_null() ? "" : body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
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

class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("Xvfb") || !on_path("WebKitWebDriver")) GTEST_SKIP() << "Xvfb or WebKitWebDriver missing";
    ASSERT_TRUE(fs::exists(kApp)) << kApp;

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = spawn({{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                   environment_with(""), fds[1], false, "", ""});
    close(fds[1]);
    ASSERT_GT(xvfb_, 0);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
    close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    driver_ = spawn({{"WebKitWebDriver", "--port=" + std::to_string(kDriverPort)},
                     environment_with("DISPLAY=:" + display), -1, true,
                     (home_.path() / "driver.out").string(), (home_.path() / "driver.err").string()});
    ASSERT_GT(driver_, 0);
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
      const json::Value status = http("GET", "/status", nullptr, 2).body;
      ready = status.is_object() && status.contains("value") && status["value"].is_object() &&
              status["value"].value("ready", false);
      if (!ready) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(ready) << "WebKitWebDriver did not come up";

    json::Value caps = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "Gleanary"},
            {"webkitgtk:browserOptions", {{"binary", kApp.string()}, {"args", {"--automation"}}}}}}}}};
    HttpAnswer session = http("POST", "/session", caps, 60);
    ASSERT_EQ(session.status, 200) << session.body.dump();
    session_ = session.body["value"]["sessionId"].get<std::string>();
  }

  void TearDown() override {
    if (!session_.empty()) http("DELETE", "/session/" + session_, nullptr, 20);
    end_child(driver_, true);
    end_child(xvfb_, false);
  }

  // Runs `body` (a script ending in a promise) in the page; answers {ok: value} or {err: reason}.
  json::Value run_async(const std::string& body) {
    const std::string script =
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve().then(() => " + body + ")"
        ".then((v) => done({ok: v === undefined ? null : v}), (e) => done({err: e, type: typeof e}));";
    HttpAnswer a = http("POST", "/session/" + session_ + "/execute/async",
                        {{"script", script}, {"args", json::Value::array()}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body["value"];
  }

  json::Value get(const std::string& what) {
    HttpAnswer a = http("GET", "/session/" + session_ + what, nullptr);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body["value"];
  }

  testing::TempHome home_;
  pid_t xvfb_ = -1;
  pid_t driver_ = -1;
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
  EXPECT_EQ(shrunk.body["value"]["width"], 1024) << shrunk.body.dump();
  EXPECT_EQ(shrunk.body["value"]["height"], 640) << shrunk.body.dump();

  json::Value greeting = run_async("window.__GLEANARY_INTERNALS__.invoke('greet', {name: 'x'})");
  EXPECT_EQ(greeting["ok"], app::greet("x")) << greeting.dump();

  // Rejections carry the native text as a plain string.
  json::Value missing = run_async("window.__GLEANARY_INTERNALS__.invoke('no_such_command')");
  EXPECT_EQ(missing["err"], "Command no_such_command not found") << missing.dump();
  EXPECT_EQ(missing["type"], "string");

  json::Value refused = run_async("window.__GLEANARY_INTERNALS__.invoke('plugin:window|set_size', {})");
  EXPECT_EQ(refused["err"], "Command plugin:window|set_size not allowed by ACL") << refused.dump();

  json::Value listened = run_async(
      "window.__GLEANARY_INTERNALS__.invoke('plugin:event|listen', {event: 'scrapper-progress', "
      "target: {kind: 'Any'}, handler: window.__GLEANARY_INTERNALS__.transformCallback(() => {})})");
  EXPECT_TRUE(listened["ok"].is_number_unsigned()) << listened.dump();
}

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
  EXPECT_EQ(first[0]["payload"], json::Value({{"n", 1}, {"s", "a\u2028b"}}));
  EXPECT_EQ(got["ok"]["second"], json::Value::parse(R"([{"n":1,"s":"a\u2028b"},{"n":2}])"));
}

TEST_F(WindowE2E, PageCannotNavigateAwayFromTheApplication) {
  run_async("new Promise((r) => { window.location.href = 'http://127.0.0.1:9/elsewhere'; setTimeout(r, 500); })");
  EXPECT_TRUE(get("/url").get<std::string>().starts_with("gleanary://localhost/"));
}

TEST(StartupFailure, UnusableDatabaseFolderEndsWith101BeforeAnyWindow) {
  testing::TempHome home;
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  // The application's data folder is a file, so no database folder can be made inside it.
  fs::create_directories(home.data_home());
  std::ofstream(home.data_home() / "Gleanary") << "not a folder";
  const fs::path out = home.path() / "out.txt";
  const fs::path err = home.path() / "err.txt";
  pid_t pid = spawn({{kApp.string()}, environment_with(""), -1, false, out.string(), err.string()});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);

  std::ifstream err_in(err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(err_in, line);) lines.push_back(line);
  // One line about the folder, then the fatal message.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines.back().starts_with("Failed to initialize database: ")) << lines.back();
}

TEST(StartupFailure, WithoutADisplayTheShellEndsWith101AfterTheDatabase) {
  testing::TempHome home;
  ASSERT_TRUE(fs::exists(kApp)) << kApp;
  const fs::path err = home.path() / "err.txt";
  pid_t pid = spawn({{kApp.string()}, environment_with(""), -1, false, "", err.string()});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::ifstream err_in(err);
  std::string last;
  for (std::string line; std::getline(err_in, line);) last = line;
  EXPECT_EQ(last, "error while running the application: cannot open the display");
  // The database was set up before the shell was asked for a window.
  EXPECT_TRUE(fs::exists(home.data_home() / "Gleanary/database"));
}

}  // namespace
}  // namespace gleanary::shell

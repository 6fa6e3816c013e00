// Session set-up without a browser: the port rule, the capability document, the profile
// folder, and the whole road against a scripted fake driver.
#include "common/utf8.h"
#include "scrapper/session_setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <limits>

#include "logging/logger.h"
#include "scrapper/session_registry.h"
#include "scrapper/fake_webdriver.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// If the status contains "port", the number after "port " decides and the address is not used,
// even when that number cannot be read. In the "import" case the address offers 9530, yet the
// result is 9515. Without "port" in the status, the address supplies the number, and 9515 is left
// when that fails too. The whole piece must parse and fit 16 bits: "95a" and 70000 are both
// refused, while a leading plus is accepted.
TEST(ChromeDriverPort, ReadsTheStatusTextThenTheAddressThen9515) {
  struct Case {
    std::string status;
    Result<std::string> url;
    std::uint16_t port;
  };
  const Result<std::string> no_url = make_error("ChromeDriver service is not running");
  const Case cases[] = {
      {"✅ ChromeDriver started successfully on port 9516", no_url, 9516},
      {"✅ ChromeDriver started successfully on port +9516", no_url, 9516},
      {"✅ ChromeDriver started successfully on port 70000", no_url, 9515},
      {"✅ ChromeDriver started successfully on port 95a", no_url, 9515},
      {"✅ ChromeDriver started successfully on port ", no_url, 9515},
      {"on port 9516 and port 9517", no_url, 9515},  // the piece runs to the next "port "
      {"import", std::string("http://127.0.0.1:9530"), 9515},  // "port" without the space
      {"ChromeDriver is already running", std::string("http://127.0.0.1:9517"), 9517},
      {"ChromeDriver is already running", no_url, 9515},
      {"ChromeDriver is already running", std::string("http://127.0.0.1:x"), 9515},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(chromedriver_port(c.status, [&] { return c.url; }), c.port);
  }
}

// The debugging address is passed in but must not show up in the result, because the attach
// argument is false.
TEST(SessionCapabilities, LaunchWithTheDefaultSettings) {
  json::Value caps = session_capabilities(default_browser_settings(), false, "127.0.0.1:9222",
                                          "/usr/bin/chromium", "/h/p");
  // Comparing the dumped text pins the order of keys and switches as well as their values:
  // "binary" comes before "args", and the profile folder is the first switch.
  EXPECT_EQ(caps.dump(),
            R"({"browserName":"chrome","goog:chromeOptions":{"binary":"/usr/bin/chromium",)"
            R"("args":["--user-data-dir=/h/p","--enable-features=VizDisplayCompositor",)"
            R"("--profile-directory=Default","--window-size=1920,1080","--no-sandbox",)"
            R"("--disable-dev-shm-usage","--disable-blink-features=AutomationControlled",)"
            R"("--disable-extensions","--no-first-run","--disable-default-apps",)"
            R"("--disable-background-timer-throttling",)"
            R"("--disable-backgrounding-occluded-windows","--disable-renderer-backgrounding",)"
            R"("--remote-debugging-pipe"]}})");
}

TEST(SessionCapabilities, AttachCarriesTheSettingsButNoBinaryOrProfile) {
  BrowserSettings settings;
  // A user agent that is set but empty still counts as set, so the bare "--user-agent=" switch is
  // expected below.
  settings.user_agent = "";
  settings.proxy = records::ProxyConfig{records::ProxyType::Socks5, "10.0.0.5", 1080};
  json::Value caps = session_capabilities(settings, true, "127.0.0.1:9222", "/c", "/p");
  const auto& options = caps["goog:chromeOptions"];
  EXPECT_EQ(options.begin().key(), "debuggerAddress");
  EXPECT_EQ(options["debuggerAddress"], "127.0.0.1:9222");
  EXPECT_FALSE(options.contains("binary"));
  EXPECT_EQ(options["args"][0], "--user-agent=");
  // The launch list above has nine switches from --no-sandbox through
  // --disable-renderer-backgrounding; with the user agent they make ten. A new common switch
  // changes this count and the full text in the launch test.
  EXPECT_EQ(options["args"].size(), 10u);  // no window size: only the default settings have one
  EXPECT_EQ(caps["proxy"].dump(),
            R"({"proxyType":"manual","socksProxy":"10.0.0.5:1080","socksVersion":5})");
}

// An HTTP proxy is entered for both plain and TLS traffic, an HTTPS proxy for TLS alone. The SOCKS
// kinds share one key and differ in the version, which is a number and not a string.
TEST(SessionCapabilities, ProxyObjectPerKind) {
  struct Case {
    records::ProxyType kind;
    const char* object;
  };
  const Case cases[] = {
      {records::ProxyType::Http,
       R"({"proxyType":"manual","httpProxy":"10.0.0.5:3128","sslProxy":"10.0.0.5:3128"})"},
      {records::ProxyType::Https, R"({"proxyType":"manual","sslProxy":"10.0.0.5:3128"})"},
      {records::ProxyType::Socks4,
       R"({"proxyType":"manual","socksProxy":"10.0.0.5:3128","socksVersion":4})"},
  };
  for (const auto& c : cases) {
    BrowserSettings settings;
    settings.headless = true;
    settings.proxy = records::ProxyConfig{c.kind, "10.0.0.5", 3128};
    json::Value caps = session_capabilities(settings, false, "127.0.0.1:9222", "/c", "/p");
    EXPECT_EQ(caps["proxy"].dump(), c.object);
    // Index 3 follows the profile folder, the feature switch and the profile name. The default
    // settings have the window size in that place, but a plain BrowserSettings sets none.
    EXPECT_EQ(caps["goog:chromeOptions"]["args"][3], "--headless");
  }
}

TEST(QuotedText, EscapesLikeADebugString) {
  EXPECT_EQ(quoted_text("/usr/bin/chromium"), R"("/usr/bin/chromium")");
  EXPECT_EQ(quoted_text("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u{1}")");
}

// Each unsetenv removes the source that has just won, so the next check shows the one behind it.
// The order is XDG_STATE_HOME, then .local/state under HOME, then XDG_DATA_HOME, then the current
// directory.
TEST(BrowserProfileDir, LocalThenRoamingThenHomeThenCurrentDirectory) {
  testing::TempHome home;
  const std::filesystem::path tail = std::filesystem::path("gleanary") / "browser_sessions" /
                                     "default_profile";
  EXPECT_EQ(browser_profile_dir(), home.state_home() / tail);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(browser_profile_dir(), home.path() / ".local/state" / tail);
  unsetenv("HOME");
  EXPECT_EQ(browser_profile_dir(), home.data_home() / tail);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(browser_profile_dir(), std::filesystem::current_path() / tail);
  // Asking for the path must not create the folder; that is left to get_or_create_driver, whose
  // test checks that the directory exists.
  EXPECT_FALSE(std::filesystem::exists(home.state_home() / tail));
}

TEST(PathText, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_text("/tmp/caf\xC3\xA9"), "/tmp/caf\xC3\xA9");
  // The stray byte 0xFF turns into U+FFFD, which is EF BF BD in UTF-8. The literals are split
  // before "b" because b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(path_text("/tmp/a\xFF" "b"), "/tmp/a\xEF\xBF\xBD" "b");
}

// The whole road against a fake driver; port 9222 is replaced by a port nobody serves.
class FakeDriverSetup : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so the temporary home is already in place when the logger
  // slots are reset. The replaced services then lead get_or_create_driver to the fake.
  void SetUp() override {
    logging::detail::reset_logger_slots();
    // The port travels inside the status text: chromedriver_port reads it from there, and that is
    // how the session request reaches the fake. Changing the wording around "port " would send the
    // tests to 9515.
    services_.ensure_chromedriver_process = [this]() -> Result<std::string> {
      return "✅ ChromeDriver started successfully on port " + std::to_string(fake_.server.port());
    };
    services_.get_chromedriver_url = []() -> Result<std::string> {
      return make_error("ChromeDriver service is not running");
    };
    services_.find_chrome_binary = []() -> Result<std::filesystem::path> {
      return std::filesystem::path("/usr/bin/chromium");
    };
    // With nobody listening on this port the check for a debugging browser fails, so tests launch
    // by default. A test that wants to attach replaces the address with a server of its own.
    services_.debugging_address = "127.0.0.1:" + std::to_string(testing::free_port());
    // No browser starts here, and several tests keep sessions of different ids open at once.
    services_.hold_profile = [](const ProfileWait&) -> Result<ProfileHold> {
      return ProfileHold();
    };
  }
  void TearDown() override { logging::detail::reset_logger_slots(); }

  std::string log_text() { return testing::read_file(home_.log_file()); }

  // Members are destroyed in reverse order, so the home declared first outlives the fake driver
  // and the executor.
  testing::TempHome home_;
  testing::FakeWebDriver fake_;
  DriverServices services_;
  std::shared_ptr<ScrapperExecutor> executor_ = ScrapperExecutor::create();
};

TEST_F(FakeDriverSetup, DefaultsOpenTheSessionWithARetryAndTheCappedImplicitWait) {
  // One scripted failure makes the first POST /session fail and the second succeed, which is why
  // two opens are counted below and the second body is inspected.
  fake_.new_session_errors = {testing::w3c_error(500, "unknown error")};
  auto session = get_or_create_driver(*executor_, "run-1", std::nullopt, services_);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(find_session(*executor_, "run-1"), *session);

  auto opens = fake_.requests_to("POST", "/session");
  ASSERT_EQ(opens.size(), 2u);
  auto body = json::Value::parse(opens[1].body);
  const auto profile = path_text(browser_profile_dir());
  // The empty debugging address is harmless here, since a launch document does not contain it.
  EXPECT_EQ(body["capabilities"]["alwaysMatch"],
            session_capabilities(default_browser_settings(), false, "", "/usr/bin/chromium",
                                 profile));
  // The same capabilities are also sent under the older desiredCapabilities key, and the two
  // copies must not drift apart.
  EXPECT_EQ(body["desiredCapabilities"], body["capabilities"]["alwaysMatch"]);
  EXPECT_TRUE(std::filesystem::is_directory(browser_profile_dir()));
  auto timeouts = fake_.requests_to("POST", "/session/s1/timeouts");
  // The first request belongs to opening the session and sets all three timeouts with a zero
  // implicit wait. The second comes from the set-up and changes the implicit wait alone.
  ASSERT_EQ(timeouts.size(), 2u);
  EXPECT_EQ(timeouts[0].body, R"({"script":60000,"pageLoad":60000,"implicit":0})");
  EXPECT_EQ(timeouts[1].body, R"({"implicit":30000})");  // 1800 s would stall every miss

  const std::string log = log_text();
  const std::string port = std::to_string(fake_.server.port());
  for (const std::string& line :
       {"INFO: ChromeDriver service status: ✅ ChromeDriver started successfully on port " +
            port,
        std::string("INFO: Using Chrome binary: \"/usr/bin/chromium\""),
        "INFO: Connecting to ChromeDriver at: http://localhost:" + port}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("Attaching"), std::string::npos);
}

// Seconds become milliseconds after a cap of 30 s: 7 gives 7000, and 31 gives 30000 just as 30
// does. Zero is a real setting and is sent, unlike a missing timeout. The largest 64-bit value
// covers seconds whose product with 1000 would not fit in the type.
TEST_F(FakeDriverSetup, TheImplicitWaitIsTheRunsTimeoutUpToThirtySeconds) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, R"({"implicit":0})"},
      {7, R"({"implicit":7000})"},
      {30, R"({"implicit":30000})"},
      {31, R"({"implicit":30000})"},
      {std::numeric_limits<std::uint64_t>::max(), R"({"implicit":30000})"},
  };
  for (const auto& [seconds, body] : cases) {
    SCOPED_TRACE(seconds);
    BrowserSettings settings;
    settings.timeout = seconds;
    // A separate id per case forces a new session. Under a repeated id the stored session would be
    // reused and no new wait would be sent.
    const std::string id = "run-" + std::to_string(seconds);
    ASSERT_TRUE(get_or_create_driver(*executor_, id, settings, services_).ok());
    EXPECT_EQ(fake_.requests_to("POST", "/session/s1/timeouts").back().body, body);
  }
}

TEST_F(FakeDriverSetup, ALiveStoredSessionIsReusedAsItIs) {
  auto first = get_or_create_driver(*executor_, "run-1", std::nullopt, services_);
  ASSERT_TRUE(first.ok());
  int ensures = 0;
  // Replacing the service after the first call makes a second request for the driver visible in
  // the counter and turns it into an error.
  services_.ensure_chromedriver_process = [&]() -> Result<std::string> {
    ++ensures;
    return make_error("must not be asked");
  };
  // These settings differ from the ones the session was opened with, and they have no effect: a
  // live session is returned without being reconfigured.
  BrowserSettings other;
  other.headless = true;
  auto again = get_or_create_driver(*executor_, "run-1", other, services_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(ensures, 0);
  EXPECT_EQ(fake_.requests_to("POST", "/session").size(), 1u);
  // The one GET of the current URL is the liveness check made by the second call; opening a
  // session does not send it.
  EXPECT_EQ(fake_.requests_to("GET", "/session/s1/url").size(), 1u);
}

TEST_F(FakeDriverSetup, ADeadStoredSessionIsForgottenAndReplaced) {
  auto first = get_or_create_driver(*executor_, "run-1", std::nullopt, services_);
  ASSERT_TRUE(first.ok());
  // The liveness check now gets an error, so the stored session counts as dead although its handle
  // still exists.
  fake_.url_answer = testing::w3c_error(404, "invalid session id");
  BrowserSettings settings;  // a configuration without timeout sends no implicit wait
  auto second = get_or_create_driver(*executor_, "run-1", settings, services_);
  ASSERT_TRUE(second.ok()) << second.error();
  // The fake serves both sessions under the id s1, so the handles have to be compared to tell them
  // apart.
  EXPECT_NE(*second, *first);
  EXPECT_EQ(find_session(*executor_, "run-1"), *second);
  EXPECT_EQ(fake_.requests_to("POST", "/session").size(), 2u);
  // Three is two plus one: the first session sent its opening timeouts and the default implicit
  // wait, the second sent the opening timeouts alone.
  EXPECT_EQ(fake_.requests_to("POST", "/session/s1/timeouts").size(), 3u);
  EXPECT_TRUE(fake_.requests_to("DELETE", "/session/s1").empty());
}

// The blocks follow the order of the set-up and share the id "r". Earlier blocks put back the
// services they replace, so that the next one gets past that step and fails at its own. The final
// lookup then covers all of them.
TEST_F(FakeDriverSetup, FailuresCarryTheirTextsAndStoreNothing) {
  {
    SCOPED_TRACE("driver cannot start");
    auto saved = services_.ensure_chromedriver_process;
    services_.ensure_chromedriver_process = []() -> Result<std::string> {
      return make_error("No available ports found in range 9515-9600");
    };
    auto session = get_or_create_driver(*executor_, "r", std::nullopt, services_);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error(),
              "Failed to start ChromeDriver service: No available ports found in range 9515-9600");
    // The log and the caller get different wording for the same failure: "Failed to ensure" in the
    // log, "Failed to start" in the returned error.
    EXPECT_NE(log_text().find("ERROR: Failed to ensure ChromeDriver service: No available ports"),
              std::string::npos);
    services_.ensure_chromedriver_process = saved;
  }
  {
    SCOPED_TRACE("no chrome, even with a debugging browser answering");
    testing::LoopbackServer debugging(
        [](const testing::HttpRequest&) { return testing::HttpResponse{200, "text/json", "{}"}; });
    services_.debugging_address = "127.0.0.1:" + std::to_string(debugging.port());
    auto saved = services_.find_chrome_binary;
    services_.find_chrome_binary = []() -> Result<std::filesystem::path> {
      return make_error(
          "Chrome binary not found on system. Please install Google Chrome or Chromium.");
    };
    auto session = get_or_create_driver(*executor_, "r", std::nullopt, services_);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error(),
              "Chrome binary not found on system. Please install Google Chrome or Chromium.");
    // No request to the debugging server means that the Chrome binary is looked up before the
    // attach check, so a missing binary fails even a run that could have attached.
    EXPECT_TRUE(debugging.requests().empty());
    services_.find_chrome_binary = saved;
    services_.debugging_address = "127.0.0.1:" + std::to_string(testing::free_port());
  }
  {
    SCOPED_TRACE("new session refused");
    // A single refusal is enough to fail here, whereas the single "unknown error" in the defaults
    // test was followed by a second attempt.
    fake_.new_session_errors = {testing::w3c_error(500, "session not created", "no chrome")};
    auto session = get_or_create_driver(*executor_, "r", std::nullopt, services_);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error(),
              "Failed to create WebDriver session: session not created: no chrome. Make sure "
              "ChromeDriver is compatible with your Chrome version.");
  }
  {
    SCOPED_TRACE("implicit wait refused");
    // This step comes after the session has been opened, so a failure has to delete that session
    // or the browser would stay behind. The client's text comes back without the "Failed to
    // create" prefix. The answer is not reset, because no later block opens a session.
    fake_.implicit_answer = testing::w3c_error(400, "invalid argument", "bad wait");
    auto session = get_or_create_driver(*executor_, "r", std::nullopt, services_);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error(), "invalid argument: bad wait");
    EXPECT_EQ(fake_.requests_to("DELETE", "/session/s1").size(), 1u);
  }
  EXPECT_EQ(find_session(*executor_, "r"), nullptr);
}

TEST_F(FakeDriverSetup, AttachesWhenADebuggingBrowserAnswersAndTheRunIsNotHeadless) {
  testing::LoopbackServer debugging([](const testing::HttpRequest& r) {
    // A 404 for other targets ties the attach decision to /json/version.
    return testing::HttpResponse{r.target == "/json/version" ? 200 : 404, "text/json", "{}"};
  });
  services_.debugging_address = "127.0.0.1:" + std::to_string(debugging.port());
  for (bool headless : {false, true}) {
    SCOPED_TRACE(headless);
    BrowserSettings settings;
    settings.headless = headless;
    // Different ids keep the second pass from reusing the visible run's session, which would send
    // no new capabilities to inspect.
    auto session = get_or_create_driver(*executor_, headless ? "h" : "v", settings, services_);
    ASSERT_TRUE(session.ok()) << session.error();
    auto body = json::Value::parse(fake_.requests_to("POST", "/session").back().body);
    const auto& options = body["capabilities"]["alwaysMatch"]["goog:chromeOptions"];
    // With the same debugging browser answering, the visible run attaches and names no binary,
    // while the headless run launches its own.
    EXPECT_EQ(options.contains("debuggerAddress"), !headless);
    EXPECT_EQ(options.contains("binary"), headless);
  }
  EXPECT_EQ(debugging.requests().size(), 2u);
}

TEST_F(FakeDriverSetup, AProxyPrintsItsLine) {
  BrowserSettings settings;
  settings.proxy = records::ProxyConfig{records::ProxyType::Https, "proxy.example", 8443};
  CaptureStdout();
  auto session = get_or_create_driver(*executor_, "p", settings, services_);
  // The captured text is taken before the ASSERT, so a failed set-up cannot leave the test with
  // stdout still captured.
  EXPECT_EQ(GetCapturedStdout(), "🔗 Configuring HTTPS proxy: proxy.example:8443\n");
  ASSERT_TRUE(session.ok());
}

TEST_F(FakeDriverSetup, ASecondRunWaitsForTheProfileUntilTheFirstSessionIsDeleted) {
  // The real hold replaces the fixture's empty one, so the two runs compete for the same profile
  // folder.
  services_.hold_profile = hold_profile;
  auto first = get_or_create_driver(*executor_, "run-1", std::nullopt, services_);
  ASSERT_TRUE(first.ok()) << first.error();
  // The counter is atomic because the callback raises it on the second thread while this one polls
  // it.
  std::atomic<int> waits{0};
  Result<SessionHandle> second = make_error("not run");
  std::thread other([&] {
    ProfileWait wait{nullptr, std::chrono::seconds(20), [&] { ++waits; }};
    second = get_or_create_driver(*executor_, "run-2", std::nullopt, services_, wait);
  });
  // The loop waits up to 200 x 10 ms, about 2 s, for the second run to report that it is waiting.
  // The further 300 ms then show that the callback is not repeated and that no second session
  // opens meanwhile.
  for (int i = 0; i < 200 && waits == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Checks between starting and joining the thread use EXPECT: an ASSERT would return early and
  // destroy a joinable std::thread, which ends the whole program.
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(fake_.requests_to("POST", "/session").size(), 1u);
  // The walk's own reference outlives the page's close: the hold ends with the Delete Session.
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());
  // The thread writes the second result, so it may be read only after the join.
  other.join();
  ASSERT_TRUE(second.ok()) << second.error();
  const auto requests = fake_.server.requests();
  ASSERT_EQ(fake_.requests_to("POST", "/session").size(), 2u);
  // The list size stands for "no DELETE seen". In that case the later comparison fails, because it
  // is larger than any index. The loop keeps the first DELETE and the last POST /session, which is
  // the second run's.
  std::size_t deleted_at = requests.size();
  std::size_t opened_at = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].method == "DELETE" && deleted_at == requests.size()) deleted_at = i;
    if (requests[i].method == "POST" && requests[i].target == "/session") opened_at = i;
  }
  EXPECT_LT(deleted_at, opened_at);
  EXPECT_TRUE(close_session(*executor_, "run-2").ok());
  // With a zero wait the hold succeeds only if the profile is already free. Both handles are still
  // in scope here, so the release must come from closing the sessions and not from dropping the
  // handles.
  EXPECT_TRUE(hold_profile({nullptr, std::chrono::milliseconds(0), nullptr}).ok());
}

}  // namespace
}  // namespace gleanary::scrapper

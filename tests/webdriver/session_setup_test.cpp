// Session set-up end to end: the real ChromeDriver service and Debian's Chromium, a headless
// launch on the persistent profile, an attach to a debugging browser on 127.0.0.1:9222, and
// a run through an HTTP proxy.
#include "scrapper/session_setup.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "chrome/driver_service.h"
#include "logging/logger.h"
#include "scrapper/session_registry.h"
#include "support/files.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/browser_processes.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Compares whole lines, one argument to a line, so "--headless=new" does not count as
// "--headless".
bool has_arg(pid_t pid, const std::string& arg) {
  std::stringstream lines(testing::process_cmdline(pid));
  for (std::string line; std::getline(lines, line);) {
    if (line == arg) return true;
  }
  return false;
}

// Each test gets its own home, executor and page server, and tear-down checks that no driver or
// browser outlives it. profile_arg_ is the mark by which browsers on the persistent profile are
// found.
class RealSessionSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::adopt_orphans();
    logging::detail::reset_logger_slots();
    profile_arg_ = "--user-data-dir=" + browser_profile_dir().string();
  }

  void TearDown() override {
    // Both ids are closed whichever test ran; the result is dropped because a test may have closed
    // its session already or never opened it.
    for (const char* id : {"run-1", "run-2"}) (void)close_session(*executor_, id);
    // The pid has to be read before the stop, since the check that the process is gone needs it
    // afterwards.
    auto driver = chrome::held_chromedriver_pid();
    (void)chrome::stop_chromedriver_process();
    testing::reap_orphaned_browsers();
    if (driver) {
      EXPECT_TRUE(testing::process_gone(*driver));
    }
    EXPECT_TRUE(testing::processes_with_arg(profile_arg_).empty());
    logging::detail::reset_logger_slots();
  }

  std::string log_text() { return testing::read_file(home_.log_file()); }

  testing::TempHome home_;
  std::shared_ptr<ScrapperExecutor> executor_ = ScrapperExecutor::create();
  testing::LoopbackServer pages_{[](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html", "<html><body><p id='p'>fixture</p></body></html>"};
  }};
  std::string profile_arg_;
};

TEST_F(RealSessionSetup, HeadlessRunLaunchesChromiumOnThePersistentProfile) {
  BrowserSettings settings;
  settings.headless = true;
  settings.timeout = 5;
  auto session = get_or_create_driver(*executor_, "run-1", settings);
  ASSERT_TRUE(session.ok()) << session.error();

  std::vector<pid_t> browsers;
  for (pid_t pid : testing::processes_with_arg(profile_arg_)) {
    // Both arguments must sit on one process. The number of matches is left open because Chromium
    // runs as several processes.
    if (has_arg(pid, profile_arg_) && has_arg(pid, "--headless")) browsers.push_back(pid);
  }
  EXPECT_FALSE(browsers.empty()) << "no headless Chromium on " << profile_arg_;
  // Accepts ports 9500 to 9599; the closing newline keeps a longer number such as 95001 from
  // matching.
  EXPECT_TRUE(std::regex_search(log_text(),
                                std::regex("INFO: Connecting to ChromeDriver at: "
                                           "http://localhost:95[0-9][0-9]\n")))
      << log_text();

  ASSERT_TRUE((*session)->navigate_to(pages_.url("/")).ok());
  auto text = (*session)->text(*(*session)->find_element(webdriver::Locator::css("#p")));
  EXPECT_EQ(*text, "fixture");

  // The stored session is handed out again while its browser lives.
  auto again = get_or_create_driver(*executor_, "run-1", std::nullopt);
  ASSERT_TRUE(again.ok());
  // Equal handles show that the second call, made without settings, returned the stored session
  // instead of building another.
  EXPECT_EQ(*again, *session);
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());
}

TEST_F(RealSessionSetup, VisibleRunAttachesToTheBrowserOnPort9222) {
  // The port must be free beforehand, or the session could attach to a foreign browser. GTEST_FAIL
  // leaves the test at once.
  if (webdriver::http_get_status("http://127.0.0.1:9222/json/version",
                                 std::chrono::seconds(1)).ok()) {
    GTEST_FAIL() << "something already listens on 127.0.0.1:9222";
  }
  {
    // The inner block bounds this browser's life, so the port can be probed again after it. Its
    // separate profile folder keeps it out of the profile_arg_ search below.
    testing::DebuggingChromium debugging(9222, home_.path() / "debugging-profile");
    BrowserSettings settings;  // not headless
    auto session = get_or_create_driver(*executor_, "run-2", settings);
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_NE(log_text().find("INFO: Attaching to existing browser session at 127.0.0.1:9222\n"),
              std::string::npos);
    // No browser of ChromeDriver's own and none on the persistent profile.
    auto driver = chrome::held_chromedriver_pid();
    ASSERT_TRUE(driver.has_value());
    // The tree includes the driver itself, so 1 means no child; a browser launched by it would
    // make at least 2.
    EXPECT_EQ(testing::process_tree(*driver).size(), 1u);
    EXPECT_TRUE(testing::processes_with_arg(profile_arg_).empty());
    EXPECT_FALSE(std::filesystem::exists(browser_profile_dir()));

    ASSERT_TRUE((*session)->navigate_to(pages_.url("/")).ok());
    EXPECT_EQ(*(*session)->current_url(), pages_.url("/"));
    EXPECT_TRUE(close_session(*executor_, "run-2").ok());
    EXPECT_TRUE(debugging.stop());
  }
  EXPECT_FALSE(webdriver::http_get_status("http://127.0.0.1:9222/json/version",
                                          std::chrono::seconds(1)).ok());
}

TEST_F(RealSessionSetup, AProxiedRunFetchesThroughTheProxy) {
  // The proxy answers by itself instead of forwarding, and its id 'via' differs from the 'p' of
  // pages_, so finding it shows where the page came from.
  testing::LoopbackServer proxy([](const testing::HttpRequest&) {
    return testing::HttpResponse{200, "text/html",
                                 "<html><body><p id='via'>proxied</p></body></html>"};
  });
  BrowserSettings settings;
  settings.headless = true;
  settings.proxy = records::ProxyConfig{records::ProxyType::Http, "127.0.0.1", proxy.port()};
  CaptureStdout();
  auto session = get_or_create_driver(*executor_, "run-1", settings);
  // Capture ends before the first assertion, so a failed set-up cannot leave stdout redirected.
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_NE(out.find("🔗 Configuring HTTP proxy: 127.0.0.1:" + std::to_string(proxy.port()) +
                     "\n"),
            std::string::npos)
      << out;

  ASSERT_TRUE((*session)->navigate_to("http://gleanary.test/p").ok());
  auto via = (*session)->find_element(webdriver::Locator::css("#via"));
  ASSERT_TRUE(via.ok()) << via.error();
  bool seen = false;
  // A client sends an HTTP proxy the full URL as the request target, so the match is not on "/p"
  // alone. The whole list is scanned because a browser may send requests of its own.
  for (const auto& request : proxy.requests()) {
    seen = seen || request.target == "http://gleanary.test/p";
  }
  EXPECT_TRUE(seen) << "the proxy saw no request for http://gleanary.test/p";
}

}  // namespace
}  // namespace gleanary::scrapper

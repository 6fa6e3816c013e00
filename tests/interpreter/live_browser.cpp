/*
 * Keeps one browser session alive for the whole test program and gives the LiveBrowser fixture its
 * access to it. A global test environment builds the shared World before the first test and takes
 * it down after the last. Commands go from run() through execute_command to the session, whose
 * requests pass through the recording proxy to the driver. Tests share the session and the proxy's
 * record, so SetUp() resets timeouts and page, and counts of requests have to be compared as
 * differences.
 */
#include "interpreter/live_browser.h"

#include <memory>

#include "support/browser_processes.h"
#include "support/temp_home.h"
#include "webdriver/session.h"
#include "webdriver/transport.h"

namespace gleanary::interpreter_test {
namespace {

json::Value capabilities(const std::filesystem::path& profile) {
  return testing::chromium_capabilities(profile, {"--window-size=1024,768"});
}

// Member order matters: the proxy needs the driver's address and the profile lies inside the home,
// so both sources are declared first. Destruction runs the other way, with the home removed last.
struct World {
  testing::TempHome home;
  testing::FixturePages pages;
  testing::ChromeDriverProcess driver;
  testing::DriverProxy proxy{driver.url()};
  std::shared_ptr<scrapper::ScrapperExecutor> executor = scrapper::ScrapperExecutor::create();
  webdriver::SessionHandle session;
  std::filesystem::path profile = home.path() / "profile";
};

World* world = nullptr;

// Started before the first test and ended after the last, browsers included.
class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    world = new World();
    // The session is created at the proxy's address, not the driver's, which is what lets tests
    // inspect the requests sent.
    auto session = webdriver::Session::create(world->proxy.url(), capabilities(world->profile));
    ASSERT_TRUE(session.ok()) << session.error();
    world->session = *session;
  }
  void TearDown() override {
    if (world == nullptr) return;
    // The session quits while the driver can still answer, then the driver stops, and then no
    // process may still carry the profile path among its arguments. The World goes last, because
    // it owns the home that holds the profile.
    if (world->session) (void)world->session->quit();
    world->session.reset();
    const auto profile = world->profile.string();
    EXPECT_TRUE(world->driver.stop());
    EXPECT_TRUE(testing::processes_with_arg(profile).empty());
    delete world;
    world = nullptr;
  }
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

}  // namespace

void LiveBrowser::SetUp() {
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(world->session) << "no browser session";
  webdriver::Timeouts timeouts;
  // With no implicit wait a search for a missing element fails at once. Setting it here also
  // undoes what an earlier test may have changed.
  timeouts.implicit_ms = 0;
  ASSERT_TRUE(world->session->set_timeouts(timeouts).ok());
  ASSERT_TRUE(world->session->navigate_to("about:blank").ok());
}

scrapper::CommandOutcome LiveBrowser::run(const std::string& name, const json::Value& params) {
  records::CommandExecution command;
  command.command_name = name;
  for (auto it = params.begin(); it != params.end(); ++it) {
    command.parameters[it.key()] = it.value();
  }
  return scrapper::execute_command(*world->executor, *world->session, command);
}

void LiveBrowser::open(const std::string& page) {
  json::Value params = json::Value::object();
  params["url"] = page_url(page);
  auto outcome = run("navigate", params);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
}

// The text is placed after "return", so it must be a single expression; statements need a function
// that is called on the spot. A script error marks the test as failed and yields a null value.
json::Value LiveBrowser::eval(const std::string& expression) {
  auto value = world->session->execute_script("return " + expression + ";");
  EXPECT_TRUE(value.ok()) << value.error();
  return value ? *value : json::Value();
}

std::uint64_t LiveBrowser::implicit_wait_ms() {
  // A separate connection goes straight to the driver, so this query does not appear in the
  // proxy's record.
  webdriver::HttpConnection connection;
  auto reply = connection.send(webdriver::HttpMethod::kGet,
                               world->driver.url() + "/session/" + world->session->id() +
                                   "/timeouts",
                               "", std::chrono::seconds(30));
  EXPECT_TRUE(reply.ok());
  if (!reply) return 0;
  return json::Value::parse(reply->body)["value"]["implicit"].get<std::uint64_t>();
}

std::string LiveBrowser::page_url(const std::string& page) const { return world->pages.url(page); }
std::uint16_t LiveBrowser::pages_port() const { return world->pages.port(); }
const std::filesystem::path& LiveBrowser::home() const { return world->home.path(); }
testing::DriverProxy& LiveBrowser::proxy() { return world->proxy; }
webdriver::Session& LiveBrowser::session() { return *world->session; }

}  // namespace gleanary::interpreter_test

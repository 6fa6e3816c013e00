// The WebDriver client against a real ChromeDriver and headless Chromium on a loopback page,
// and against a scripted fake driver for the answers a real one rarely gives.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/temp_home.h"
#include "support/browser_processes.h"
#include "support/loopback_server.h"
#include "webdriver/session.h"

namespace gleanary::webdriver {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LoopbackServer;

// The tests depend on these details: the nested <b> for text gathered across children and for a
// search inside an element, three items for order and count, a relative href for attribute against
// property, a hidden block for visibility, and a button whose effect can be read back from #out.
const char* kFixturePage = R"(<!doctype html><html><head><title>Fixture</title></head><body>
<h1 id="title">Hello <b>World</b></h1>
<ul id="list"><li class="item">one</li><li class="item">two</li><li class="item">three</li></ul>
<a id="link" href="/second" data-x="7">next</a>
<div id="hidden" style="display:none">secret</div>
<input id="name" value="start">
<button id="btn" onclick="document.getElementById('out').textContent='clicked'">Go</button>
<div id="out"></div>
</body></html>)";

// Targets are compared whole, so anything else the browser asks for, such as an icon, gets the
// 404.
HttpResponse fixture_pages(const HttpRequest& request) {
  if (request.target == "/second") {
    return {200, "text/html", "<html><body><p id='second'>Second page</p></body></html>"};
  }
  if (request.target == "/") return {200, "text/html", kFixturePage};
  return {404, "text/plain", "not found"};
}

// Gives each test its own HOME, page server, driver, profile and browser session. `home_` is
// declared first, so it is built before the other members and destroyed after them, which keeps
// the temporary folders in place for as long as anything may use them.
class RealBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile path is unique to this test, which lets TearDown recognise leftover browser
    // processes by their arguments.
    profile_ = home_.path() / "profile";
    auto session = Session::create(driver_.url(), testing::chromium_capabilities(profile_));
    // A failed assertion leaves SetUp with `session_` still null, which TearDown checks for.
    ASSERT_TRUE(session.ok()) << session.error();
    session_ = *session;
  }

  // The session is ended while the driver still runs, then the driver is stopped, and only then is
  // the process list expected to be free of this profile. The result of quit() is ignored because
  // a test may have ended or broken the session already.
  void TearDown() override {
    if (session_) (void)session_->quit();
    session_.reset();
    EXPECT_TRUE(driver_.stop());
    EXPECT_TRUE(testing::processes_with_arg(profile_.string()).empty());
  }

  testing::TempHome home_;
  LoopbackServer pages_{fixture_pages};
  testing::ChromeDriverProcess driver_;
  std::filesystem::path profile_;
  SessionHandle session_;
};

// One long walk through a single browser session. The order matters: everything that needs the
// first page comes before the click on the link, since element references do not outlive their
// page.
TEST_F(RealBrowserTest, DrivesAPageThroughTheW3cCommands) {
  Session& s = *session_;
  ASSERT_TRUE(s.navigate_to(pages_.url("/")).ok());
  auto url = s.current_url();
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(*url, pages_.url("/"));
  auto source = s.page_source();
  ASSERT_TRUE(source.ok());
  EXPECT_NE(source->find("id=\"list\""), std::string::npos);

  auto title = s.find_element(Locator::css("#title"));
  ASSERT_TRUE(title.ok()) << title.error();
  EXPECT_EQ(*s.text(*title), "Hello World");
  auto bold = s.find_element_from(*title, Locator::css("b"));
  ASSERT_TRUE(bold.ok());
  EXPECT_EQ(*s.text(*bold), "World");

  auto items = s.find_elements(Locator::xpath("//li[@class='item']"));
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ(*s.text((*items)[2]), "three");
  auto list = s.find_element(Locator::css("#list"));
  ASSERT_TRUE(list.ok());
  // The search starts at the list element, so only its own descendants count.
  EXPECT_EQ(s.find_elements_from(*list, Locator::css("li"))->size(), 3u);
  EXPECT_TRUE(s.find_elements(Locator::css(".absent"))->empty());

  auto link = s.find_element(Locator::css("#link"));
  ASSERT_TRUE(link.ok());
  // Two layers are checked: the result says whether the command worked, the optional inside
  // whether the attribute exists. "?" would show up if it were absent.
  EXPECT_EQ(s.attribute(*link, "data-x")->value_or("?"), "7");
  EXPECT_FALSE(s.attribute(*link, "no-such-attribute")->has_value());
  // The property is the resolved absolute URL, although the markup says only "/second".
  EXPECT_EQ(*s.property(*link, "href"), json::Value(pages_.url("/second")));
  EXPECT_TRUE(*s.is_displayed(*link));
  EXPECT_FALSE(*s.is_displayed(*s.find_element(Locator::css("#hidden"))));

  auto input = s.find_element(Locator::css("#name"));
  // The field starts out holding "start", so without clearing it the typed text would be added to
  // that.
  ASSERT_TRUE(s.clear(*input).ok());
  ASSERT_TRUE(s.send_keys(*input, "typed text").ok());
  EXPECT_EQ(*s.property(*input, "value"), json::Value("typed text"));

  ASSERT_TRUE(s.click(*s.find_element(Locator::css("#btn"))).ok());
  // An element travels as its JSON reference, which the driver turns back into the DOM node for
  // `arguments[0]`.
  json::Value args = json::Value::array({s.find_element(Locator::css("#out"))->to_json()});
  EXPECT_EQ(*s.execute_script("return arguments[0].textContent;", args), json::Value("clicked"));
  EXPECT_EQ(*s.execute_script("return 6 * 7;"), json::Value(42));

  auto png = s.take_screenshot();
  ASSERT_TRUE(png.ok()) << png.error();
  // The raw PNG signature shows that the result is image bytes, not the base64 text the protocol
  // carries.
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  ASSERT_TRUE(s.click(*link).ok());
  // Finding this element proves that the second page has arrived before the history is used.
  ASSERT_TRUE(s.find_element(Locator::css("#second")).ok());
  ASSERT_TRUE(s.back().ok());
  EXPECT_EQ(*s.current_url(), pages_.url("/"));
  ASSERT_TRUE(s.forward().ok());
  EXPECT_EQ(*s.current_url(), pages_.url("/second"));
  ASSERT_TRUE(s.refresh().ok());
  EXPECT_EQ(*s.current_url(), pages_.url("/second"));
}

TEST_F(RealBrowserTest, ErrorsKeepTheDriversCodeAndMessageWithoutTheStackTrace) {
  ASSERT_TRUE(session_->navigate_to(pages_.url("/")).ok());
  auto missing = session_->find_element(Locator::css("#absent"));
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 is a starts-with test: the driver's error code has to come first,
  // followed by its message.
  EXPECT_EQ(missing.error().rfind("no such element: ", 0), 0u) << missing.error();
  EXPECT_NE(missing.error().find("#absent"), std::string::npos);
  EXPECT_EQ(missing.error().find("#0 0x"), std::string::npos) << "stack trace leaked";

  auto bad = session_->find_element(Locator::xpath("//*["));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("invalid selector", 0), 0u) << bad.error();

  auto script = session_->execute_script("throw new Error('boom');");
  ASSERT_FALSE(script.ok());
  EXPECT_NE(script.error().find("boom"), std::string::npos) << script.error();
}

TEST_F(RealBrowserTest, AbortEndsARequestTheDriverIsStillWaitingOn) {
  ASSERT_TRUE(session_->navigate_to(pages_.url("/")).ok());
  // The 60 s implicit wait makes the driver hold the search for a missing element open, so there
  // is a pending request to abort. The two empty values leave the other timeouts alone.
  ASSERT_TRUE(session_->set_timeouts({std::nullopt, std::nullopt, 60000}).ok());
  auto search = std::async(std::launch::async,
                           [&] { return session_->find_element(Locator::css("#never")); });
  // Gives the search time to reach the driver, so that the abort meets a request already under
  // way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto started = std::chrono::steady_clock::now();
  session_->abort_requests();
  // The bounded wait comes before get(), which would otherwise block for as long as the search
  // does.
  ASSERT_EQ(search.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the aborted request still waits on the implicit wait";
  auto result = search.get();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kAbortedText);
  // Later requests fail at once until resumed.
  EXPECT_EQ(session_->current_url().error(), kAbortedText);
  session_->resume_requests();
  // The driver is still busy with the abandoned search; ending the session is left to the
  // fixture's kill so the test does not wait the minute out.
  session_.reset();
}

// The implicit wait set here is 1800000 ms, or 30 minutes, far above the limit of 120 s, so a
// limit derived from it would show.
TEST_F(RealBrowserTest, RequestLimitStaysAtTwoMinutesWhateverTheImplicitWait) {
  EXPECT_EQ(session_->request_limit(), std::chrono::seconds(120));
  ASSERT_TRUE(session_->set_timeouts({std::nullopt, std::nullopt, 1800000}).ok());
  EXPECT_EQ(session_->request_limit(), std::chrono::seconds(120));
}

// A fake driver: scripted answers to New Session, Set Timeouts and the rest.
struct FakeDriver {
  // Used in order, one for each New Session request; once they run out, further requests succeed
  // with session "s1".
  std::vector<HttpResponse> new_session_answers;
  HttpResponse timeouts_answer{200, "application/json", R"({"value":null})"};
  // Atomic because the server's connection threads increment it while the test thread reads it.
  std::atomic<int> new_session_count{0};

  HttpResponse answer(const HttpRequest& request) {
    if (request.method == "POST" && request.target == "/session") {
      int n = new_session_count++;
      if (n < static_cast<int>(new_session_answers.size())) return new_session_answers[n];
      return {200, "application/json",
              R"({"value":{"sessionId":"s1","capabilities":{"browserName":"chrome"}}})"};
    }
    if (request.target == "/session/s1/timeouts") return timeouts_answer;
    if (request.target == "/session/s1/url") {
      return {200, "application/json", R"({"value":"about:blank"})"};
    }
    return {200, "application/json", R"({"value":null})"};
  }
};

// The body carries a stack trace as well, so a test that compares the whole error text also proves
// that the trace is dropped.
HttpResponse w3c_error(int status, const std::string& code) {
  return {status, "application/json",
          R"({"value":{"error":")" + code + R"(","message":"it broke","stacktrace":"#0 0x1"}})"};
}

// Both the status and the code have to match for a repeat: the same code with status 400, or
// another code with status 500, is reported after one request. A second failure is final.
TEST(FakeDriverTest, NewSessionIsRepeatedOnceOnlyForStatus500UnknownError) {
  struct Case {
    const char* name;
    std::vector<HttpResponse> answers;
    // Counts New Session requests only, so the Set Timeouts request that follows a success is not
    // included.
    int expected_requests;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"unknown error once", {w3c_error(500, "unknown error")}, 2, true, ""},
      {"unknown error twice",
       {w3c_error(500, "unknown error"), w3c_error(500, "unknown error")}, 2, false,
       "unknown error: it broke"},
      {"session not created", {w3c_error(500, "session not created")}, 1, false,
       "session not created: it broke"},
      {"unknown error on 400", {w3c_error(400, "unknown error")}, 1, false,
       "unknown error: it broke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `fake` is declared before the server whose threads call into it, so it is destroyed after
    // they have been joined. A new pair for each case starts the count at zero.
    FakeDriver fake;
    fake.new_session_answers = c.answers;
    LoopbackServer server([&](const HttpRequest& r) { return fake.answer(r); });
    auto session = Session::create(server.url(""), json::Value::object());
    EXPECT_EQ(fake.new_session_count.load(), c.expected_requests);
    ASSERT_EQ(session.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(session.error(), c.error);
    }
  }
}

TEST(FakeDriverTest, NewSessionSendsBothCapabilityFormsAndTheDefaultTimeouts) {
  FakeDriver fake;
  LoopbackServer server([&](const HttpRequest& r) { return fake.answer(r); });
  json::Value caps = json::Value::parse(R"({"browserName":"chrome","b":1})");
  auto session = Session::create(server.url(""), caps);
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ((*session)->id(), "s1");
  auto requests = server.requests();
  // Exactly two requests: New Session, then the default timeouts.
  ASSERT_EQ(requests.size(), 2u);
  // Comparing text also pins the key order: an object that sorted its keys would put "b" before
  // "browserName".
  EXPECT_EQ(requests[0].body,
            R"({"capabilities":{"alwaysMatch":{"browserName":"chrome","b":1}},)"
            R"("desiredCapabilities":{"browserName":"chrome","b":1}})");
  EXPECT_EQ(requests[1].target, "/session/s1/timeouts");
  // The values are in milliseconds, so scripts and page loads get one minute each and element
  // searches do not wait.
  EXPECT_EQ(requests[1].body, R"({"script":60000,"pageLoad":60000,"implicit":0})");
  // Every request of the session rides on the one kept-alive connection.
  ASSERT_TRUE((*session)->current_url().ok());
  ASSERT_TRUE((*session)->set_timeouts({std::nullopt, std::nullopt, 5000}).ok());
  // Timeouts without a value are left out of the body, not sent as null, so the driver keeps its
  // current ones.
  EXPECT_EQ(server.requests().back().body, R"({"implicit":5000})");
  EXPECT_EQ(server.connections(), 1);
}

// A failed create hands no session to the caller, so nobody else could end the one the driver has
// already opened.
TEST(FakeDriverTest, FailedDefaultTimeoutsFailTheNewSessionAndEndIt) {
  FakeDriver fake;
  fake.timeouts_answer = w3c_error(500, "unknown error");
  LoopbackServer server([&](const HttpRequest& r) { return fake.answer(r); });
  auto session = Session::create(server.url(""), json::Value::object());
  ASSERT_FALSE(session.ok());
  // The reported error is that of Set Timeouts; the DELETE that follows does not replace it.
  EXPECT_EQ(session.error(), "unknown error: it broke");
  auto requests = server.requests();
  // New Session, Set Timeouts and the DELETE that cleans up.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].target, "/session/s1");
}

// Ids and names may contain characters that have a meaning in a URL. Each has to be
// percent-encoded, or a slash would split it into two segments and a "#" or "?" would cut the path
// short.
TEST(FakeDriverTest, IdsAndNamesTravelAsOnePathSegmentEach) {
  LoopbackServer server([](const HttpRequest& r) -> HttpResponse {
    if (r.method == "POST" && r.target == "/session") {
      return {200, "application/json", R"({"value":{"sessionId":"s/1 x","capabilities":{}}})"};
    }
    return {200, "application/json", R"({"value":null})"};
  });
  auto session = Session::create(server.url(""), json::Value::object());
  ASSERT_TRUE(session.ok()) << session.error();
  Session& s = **session;
  const Element element{"e#1/%"};
  // "s/1 x" becomes "s%2F1%20x" and "e#1/%" becomes "e%231%2F%25".
  const std::string prefix = "/session/s%2F1%20x/element/e%231%2F%25";
  // A name that already looks encoded is encoded again, so "%74itle" travels as "%2574itle" and
  // does not turn into "title", while letters, digits and "-_.~" pass unchanged. quit() comes last
  // because it ends the session the other calls use.
  const struct {
    std::function<bool()> call;
    std::string target;
  } cases[] = {
      {[&] { return s.attribute(element, "title#frag").ok(); }, prefix + "/attribute/title%23frag"},
      {[&] { return s.attribute(element, "a/b").ok(); }, prefix + "/attribute/a%2Fb"},
      {[&] { return s.attribute(element, "data x").ok(); }, prefix + "/attribute/data%20x"},
      {[&] { return s.attribute(element, "%74itle").ok(); }, prefix + "/attribute/%2574itle"},
      {[&] { return s.attribute(element, "data-x_1.~").ok(); }, prefix + "/attribute/data-x_1.~"},
      {[&] { return s.property(element, "a?b").ok(); }, prefix + "/property/a%3Fb"},
      {[&] { return s.click(element).ok(); }, prefix + "/click"},
      {[&] { return s.quit().ok(); }, "/session/s%2F1%20x"},
  };
  for (const auto& c : cases) {
    // The calls run one after another, so the last recorded request is the one this call made.
    EXPECT_TRUE(c.call()) << c.target;
    EXPECT_EQ(server.requests().back().target, c.target);
  }
}

TEST(FakeDriverTest, UnreachableServerAndNonUrlAnswersAreErrors) {
  // Nothing listens on this port once free_port() has closed it, so the connection is expected to
  // be refused.
  auto port = testing::free_port();
  auto session = Session::create("http://127.0.0.1:" + std::to_string(port),
                                 json::Value::object());
  ASSERT_FALSE(session.ok());
  EXPECT_FALSE(session.error().empty());

  FakeDriver fake;
  LoopbackServer server([&](const HttpRequest& r) -> HttpResponse {
    // The status is 200 and the JSON is well formed; only the value is no URL, so the error has to
    // come from the client's own check.
    if (r.target == "/session/s1/url") return {200, "application/json", R"({"value":"nope"})"};
    return fake.answer(r);
  });
  auto live = Session::create(server.url(""), json::Value::object());
  ASSERT_TRUE(live.ok());
  EXPECT_FALSE((*live)->current_url().ok());
}

}  // namespace
}  // namespace gleanary::webdriver

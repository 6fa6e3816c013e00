// Polling commands against a driver that can no longer help: a closed session or window, or a
// driver that is not there any more, ends the command at once with what the client was told;
// only an element that is not there yet keeps it polling.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "scrapper/fake_webdriver.h"
#include "scrapper/interpreter.h"

namespace gleanary::scrapper {
namespace {

using Clock = std::chrono::steady_clock;

// Stores each member of params under its own key, so params has to be a JSON object; an empty
// object leaves the parameters empty.
records::CommandExecution command(const std::string& name, const json::Value& params) {
  records::CommandExecution c;
  c.command_name = name;
  for (auto it = params.begin(); it != params.end(); ++it) c.parameters[it.key()] = it.value();
  return c;
}

// Opens session "s1"; every element search is answered with `find_answer`.
class SearchAnsweringDriver {
 public:
  // The handler captures this, so the object has to stay at one address while the server lives.
  // Because server_ is declared after find_answer_, the answer is ready before the server is built
  // and is destroyed after it.
  explicit SearchAnsweringDriver(testing::HttpResponse find_answer)
      : find_answer_(std::move(find_answer)),
        server_(std::make_unique<testing::LoopbackServer>(
            [this](const testing::HttpRequest& r) { return answer(r); })) {}

  // Reads the port through server_, which die() empties, so the address has to be taken before
  // die().
  std::string url() const { return "http://localhost:" + std::to_string(server_->port()); }
  std::size_t searches() const {
    std::size_t n = 0;
    // The comparison adds 1 or 0, and it needs the exact target, so a request for a path below an
    // element is not counted as a search. Like url(), this needs a server that is still there.
    for (const auto& r : server_->requests()) n += r.target == "/session/s1/element";
    return n;
  }
  // Stops listening and drops every connection, as a killed driver does.
  void die() { server_.reset(); }

 private:
  // Requests other than New Session and the search succeed with null, so an error that a command
  // reports here can only stem from its element search.
  testing::HttpResponse answer(const testing::HttpRequest& r) {
    if (r.method == "POST" && r.target == "/session") {
      return {200, "application/json", R"({"value":{"sessionId":"s1","capabilities":{}}})"};
    }
    if (r.target == "/session/s1/element") return find_answer_;
    return {200, "application/json", R"({"value":null})"};
  }

  testing::HttpResponse find_answer_;
  std::unique_ptr<testing::LoopbackServer> server_;
};

// The parameters are kept as JSON text and parsed afresh for each command.
struct Poller {
  const char* name;
  const char* params;
};

// Each would poll or wait for 90 s if the failure counted as "not there yet".
const Poller kPollers[] = {
    {"wait_for_element", R"({"selector":"#x","timeout":90})"},
    {"wait_for_page_load", R"({"timeout":90})"},
    {"click", R"({"selector":"#x","timeout":90})"},
    {"element_exists", R"({"selector":"#x"})"},
    {"element_visible", R"({"selector":"#x"})"},
};

// Runs five commands against two answers, ten pairs in all. Both answers use status 404, the same
// as a missing element, so the status alone cannot tell a poll when to stop; the error code has
// to.
TEST(DeadDriverPolls, ASessionOrWindowGoneEndsEveryPollAtOnceWithTheDriversText) {
  struct Gone {
    int status;
    const char* code;
    const char* message;
  };
  const Gone answers[] = {
      {404, "invalid session id",
       "invalid session id: session deleted as the browser has closed the connection"},
      {404, "no such window", "no such window: target window already closed"},
  };
  auto executor = ScrapperExecutor::create();
  for (const Gone& gone : answers) {
    for (const Poller& poller : kPollers) {
      SCOPED_TRACE(std::string(gone.code) + " / " + poller.name);
      // A new driver and session for each pair start the search count at zero and keep a session
      // lost in one round out of the next.
      SearchAnsweringDriver driver(testing::w3c_error(gone.status, gone.code, gone.message));
      auto session = webdriver::Session::create(driver.url(), json::Value::object());
      ASSERT_TRUE(session.ok()) << session.error();

      // The clock starts after the session exists, so the limit of 2 seconds covers the command
      // alone. A command that kept polling for its 90 seconds would overrun it.
      const auto started = Clock::now();
      auto outcome = execute_command(*executor, **session,
                                     command(poller.name, json::Value::parse(poller.params)));
      EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
      ASSERT_FALSE(outcome.ok()) << "a gone session answered as if it were there";
      // Looks for the driver's message anywhere in the error, which leaves room for text that a
      // command puts around it.
      EXPECT_NE(outcome.error().find(gone.message), std::string::npos) << outcome.error();
      // One search is the whole budget: a second one would mean that the first failure was taken
      // for a reason to retry.
      EXPECT_EQ(driver.searches(), 1u);
    }
  }
}

TEST(DeadDriverPolls, ADriverThatStopsAnsweringEndsEveryPollAtOnce) {
  auto executor = ScrapperExecutor::create();
  for (const Poller& poller : kPollers) {
    SCOPED_TRACE(poller.name);
    // The scripted answer is the one that keeps a poll going, so the command could not end early
    // if the server were still answering.
    SearchAnsweringDriver driver(testing::w3c_error(404, "no such element", "no such element"));
    auto session = webdriver::Session::create(driver.url(), json::Value::object());
    ASSERT_TRUE(session.ok()) << session.error();
    // The session needs a live server to open, so the driver dies only afterwards. From here on
    // url() and searches() must not be called, since both dereference the emptied server_.
    driver.die();

    const auto started = Clock::now();
    auto outcome = execute_command(*executor, **session,
                                   command(poller.name, json::Value::parse(poller.params)));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    ASSERT_FALSE(outcome.ok()) << "an unreachable driver answered as if it were there";
    // That phrase belongs to a wait that used up its time; finding it here would mean the dead
    // connection was treated as an absent element.
    EXPECT_EQ(outcome.error().find("not found within"), std::string::npos) << outcome.error();
    // Has to be an assertion that stops the test, because the next line dereferences the stored
    // text.
    ASSERT_TRUE((*session)->lost().has_value());
    EXPECT_NE(outcome.error().find(*(*session)->lost()), std::string::npos) << outcome.error();
  }
}

// The counterpart of the tests above: the status is again 404, but these two codes mean that the
// element may still turn up, so the wait runs its full second.
TEST(DeadDriverPolls, AnElementNotThereYetOrStaleKeepsThePollGoing) {
  auto executor = ScrapperExecutor::create();
  const std::pair<const char*, const char*> not_yet[] = {
      {"no such element", "no such element: Unable to locate element"},
      {"stale element reference", "stale element reference: element is not attached"},
  };
  for (const auto& [code, message] : not_yet) {
    SCOPED_TRACE(code);
    SearchAnsweringDriver driver(testing::w3c_error(404, code, message));
    auto session = webdriver::Session::create(driver.url(), json::Value::object());
    ASSERT_TRUE(session.ok()) << session.error();

    auto waited = execute_command(*executor, **session,
                                  command("wait_for_element",
                                          json::Value::parse(R"({"selector":"#x","timeout":1})")));
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error(), "Element '#x' not found within 1 seconds");
    EXPECT_GE(driver.searches(), 3u);  // a whole poll's searches, not one
    // Failing to find an element must not mark the session as lost; the next command uses the same
    // session.
    EXPECT_FALSE((*session)->lost().has_value());

    // For a single check an absent element is an answer and not a failure: the outcome is ok and
    // holds the JSON value false.
    auto exists = execute_command(*executor, **session,
                                  command("element_exists", json::Value::parse(R"({"selector":"#x"})")));
    ASSERT_TRUE(exists.ok()) << exists.error();
    EXPECT_EQ(exists->value(), json::Value(false));
  }
}

}  // namespace
}  // namespace gleanary::scrapper

// Wait and condition commands on a live browser.
#include <gtest/gtest.h>

#include "interpreter/live_browser.h"

namespace gleanary::interpreter_test {
namespace {

using WaitsAndConditions = LiveBrowser;

// The steps run against one page and tell apart three outcomes: no search at all, a search that
// finds nothing acceptable, and one that succeeds after polling.
TEST_F(WaitsAndConditions, WaitForElementPollsFindsLateElementsAndHonoursVisibility) {
  open("waits.html");
  // The proxy counts the find requests sent to the driver. With a timeout of 0.9, under one
  // second, the count must not move: the command gives up without searching, though its message
  // repeats 0.9 as given.
  const std::size_t before = proxy().find_element_requests();
  auto at_once = run("wait_for_element", R"({"selector":"#x","timeout":0.9})");
  ASSERT_FALSE(at_once.ok());
  EXPECT_EQ(at_once.error(), "Element '#x' not found within 0.9 seconds");
  EXPECT_EQ(proxy().find_element_requests(), before);

  // With visible false, being in the document is enough. Success carries no value, so only the
  // status tells the caller anything.
  auto hidden_exists = run("wait_for_element", R"({"selector":"#hidden","visible":false})");
  ASSERT_TRUE(hidden_exists.ok()) << hidden_exists.error();
  EXPECT_FALSE(hidden_exists->has_value());

  // The same element fails here because visibility is required by default.
  auto hidden_shown = run("wait_for_element", R"({"selector":"#hidden","timeout":1})");
  ASSERT_FALSE(hidden_shown.ok());
  EXPECT_EQ(hidden_shown.error(), "Element '#hidden' not found within 1 seconds");

  // A selector the driver cannot parse is not reported as such; it ends in the same timeout
  // message as a missing element.
  auto malformed = run("wait_for_element", R"({"selector":"[[","timeout":1})");
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error(), "Element '[[' not found within 1 seconds");

  // Loading the page again starts it afresh, so the seconds spent in the waits above cannot
  // already have brought the late element in.
  open("waits.html");
  auto late = run("wait_for_element", R"({"selector":"#late","timeout":5})");
  ASSERT_TRUE(late.ok()) << late.error();
}

TEST_F(WaitsAndConditions, WaitForElementEndsAtItsTimeoutWhenEachSearchWaitsLonger) {
  open("waits.html");
  // A search for a missing element now blocks for 2.5 s, longer than the command's 2 s. When the
  // first search returns the deadline has passed, so exactly one request may be sent; a second
  // would overrun the timeout further.
  ASSERT_TRUE(session().set_timeouts({std::nullopt, std::nullopt, 2500}).ok());
  const std::size_t before = proxy().find_element_requests();
  auto missing = run("wait_for_element", R"({"selector":"#missing","timeout":2})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Element '#missing' not found within 2 seconds");
  EXPECT_EQ(proxy().find_element_requests() - before, 1u);
}

TEST_F(WaitsAndConditions, PageLoadTextAndSleep) {
  open("text.html");
  EXPECT_TRUE(run("wait_for_page_load", R"({"timeout":2})").ok());
  // The page is already loaded, as the call before it shows, yet a timeout under one second still
  // fails.
  auto below_one = run("wait_for_page_load", R"({"timeout":0.5})");
  ASSERT_FALSE(below_one.ok());
  EXPECT_EQ(below_one.error(), "Page did not load within 0.5 seconds");

  EXPECT_TRUE(run("wait_for_text", R"({"text":"école"})").ok());
  EXPECT_TRUE(run("wait_for_text", R"({"text":"hello","selector":"#other"})").ok());
  // Waiting for text respects case: the page has hello, which the step before found, but not
  // Hello. The text_contains command ignores case by default.
  auto wrong_case = run("wait_for_text", R"({"text":"Hello","timeout":1})");
  ASSERT_FALSE(wrong_case.ok());
  EXPECT_EQ(wrong_case.error(), "Text 'Hello' not found within 1 seconds");
  // A missing scope element is a failure of its own, reported instead of the text timeout even
  // when the timeout is 0. Only the start is compared, as the driver's wording follows.
  auto no_scope = run("wait_for_text", R"({"text":"x","selector":"#nope","timeout":0})");
  ASSERT_FALSE(no_scope.ok());
  EXPECT_EQ(no_scope.error().rfind("Element not found: #nope - ", 0), 0u);

  auto slept = run("sleep", R"({"duration":0.25})");
  ASSERT_TRUE(slept.ok());
  EXPECT_FALSE(slept->has_value());
}

// These commands answer false for a missing element, and element_exists does so for a malformed
// selector too, instead of failing. The hidden element separates the two commands: it exists but
// is not visible.
TEST_F(WaitsAndConditions, ConditionsAnswerBareBooleans) {
  open("waits.html");
  const struct {
    const char* command;
    const char* params;
    bool answer;
  } cases[] = {
      {"element_exists", R"({"selector":"#shown"})", true},
      {"element_exists", R"({"selector":"#hidden"})", true},
      {"element_exists", R"({"selector":"#missing"})", false},
      {"element_exists", R"({"selector":"[["})", false},
      {"element_exists", R"({"selector":"//div[@id='shown']"})", true},
      {"element_visible", R"({"selector":"#shown"})", true},
      {"element_visible", R"({"selector":"#hidden"})", false},
      {"element_visible", R"({"selector":"#missing"})", false},
  };
  for (const auto& c : cases) {
    auto outcome = run(c.command, c.params);
    ASSERT_TRUE(outcome.ok()) << c.command << c.params << ": " << outcome.error();
    // Unlike the waits, a condition must carry a value, so this is checked before the value is
    // read.
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, json::Value(c.answer)) << c.command << c.params;
  }
  // The immediate searches leave the implicit wait at 30 s, whatever it was.
  EXPECT_EQ(implicit_wait_ms(), 30000u);
}

// Both the page text and the wanted text are lowered unless case_sensitive is the boolean true. So
// ÉCOLE matches école by default and fails once case counts. The string "true" is not a boolean
// and leaves the comparison insensitive. An empty text is contained in any text.
TEST_F(WaitsAndConditions, TextContainsLowerCasesFullUnicodeUnlessCaseSensitive) {
  open("text.html");
  const struct {
    const char* params;
    bool answer;
  } cases[] = {
      {R"({"text":"ÉCOLE"})", true},
      {R"({"text":"ÉCOLE","case_sensitive":true})", false},
      {R"({"text":"école","case_sensitive":true})", true},
      {R"({"text":"σοφος"})", true},  // capital sigma at the end of a word lowers to ς
      {R"({"text":"σοφοσ"})", false},
      {R"({"text":""})", true},
      {R"({"text":"HELLO","selector":"#other"})", true},
      {R"({"text":"école","selector":"#other"})", false},
      {R"({"text":"ÉCOLE","case_sensitive":"true"})", true},
  };
  for (const auto& c : cases) {
    auto outcome = run("text_contains", c.params);
    ASSERT_TRUE(outcome.ok()) << c.params << ": " << outcome.error();
    EXPECT_EQ(**outcome, json::Value(c.answer)) << c.params;
  }
  // A missing scope is an error here, not the answer false, so callers can tell it from text that
  // is absent.
  auto no_scope = run("text_contains", R"({"text":"x","selector":"#nope"})");
  ASSERT_FALSE(no_scope.ok());
  EXPECT_EQ(no_scope.error().rfind("Element not found: #nope - ", 0), 0u);
}

}  // namespace
}  // namespace gleanary::interpreter_test

// Navigation and interaction commands on a live browser.
#include <gtest/gtest.h>

#include "interpreter/live_browser.h"

namespace gleanary::interpreter_test {
namespace {

using NavigationAndInteraction = LiveBrowser;

// The two pages show different text in #page, which tells where in the history the browser is. A
// successful step returns no value.
TEST_F(NavigationAndInteraction, WalksTheHistoryChain) {
  open("history_a.html");
  open("history_b.html");
  auto back = run("go_back", "{}");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_FALSE(back->has_value());
  EXPECT_EQ(eval("document.getElementById('page').textContent"), "first");
  ASSERT_TRUE(run("go_forward", "{}").ok());
  EXPECT_EQ(eval("document.getElementById('page').textContent"), "second");
  // The marker lives on the window object, which a real reload replaces. If refresh did nothing,
  // the marker would still be there.
  ASSERT_TRUE(eval("(window.marker = 1)") == 1);
  ASSERT_TRUE(run("refresh", "{}").ok());
  EXPECT_TRUE(eval("window.marker === undefined") == true);
}

TEST_F(NavigationAndInteraction, NavigateSendsAbsoluteUrlsUnchangedAndPrefixesBareHosts) {
  // Collects the addresses of the navigation requests seen by the proxy, oldest first: POST
  // requests whose target ends in "/url". The length is checked first because size() - 4 would
  // wrap round for a shorter target.
  auto sent_urls = [this] {
    std::vector<std::string> urls;
    for (const auto& request : proxy().requests()) {
      if (request.method == "POST" && request.target.size() > 4 &&
          request.target.compare(request.target.size() - 4, 4, "/url") == 0) {
        urls.push_back(json::Value::parse(request.body)["url"]);
      }
    }
    return urls;
  };
  // No network here: whether the browser reaches the host does not matter, what is sent does.
  (void)run("navigate", R"({"url":"example.test/x"})");
  EXPECT_EQ(sent_urls().back(), "https://example.test/x");

  const std::string direct = "http://127.0.0.1:" + std::to_string(pages_port());
  auto outcome = run("navigate", json::Value{{"url", direct}});
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(sent_urls().back(), direct);  // no trailing slash added

  // "https:" names no host and is refused before anything reaches the driver, so the number of
  // navigation requests stays the same.
  const std::size_t sent = sent_urls().size();
  auto refused = run("navigate", R"({"url":"https:"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(sent_urls().size(), sent);
}

TEST_F(NavigationAndInteraction, SelectOptionByValueTextAndIndex) {
  open("form.html");
  struct Case {
    const char* params;
    const char* selected;  // nullptr: the error below
    const char* error;
  };
  // The options are "a", "b'c" and "c" at indexes 0, 1 and 2. Index 1.9 is cut to 1 and -1 ends up
  // at 0. A string value wins over an index, a value of the wrong type is passed over (3 with
  // index 1 gives "b'c"), and the index "1" as a string counts as missing.
  const Case cases[] = {
      {R"({"selector":"#sel","index":2})", "c", nullptr},
      {R"({"selector":"#sel","index":-1})", "a", nullptr},
      {R"({"selector":"#sel","index":1.9})", "b'c", nullptr},
      {R"({"selector":"#sel","value":"c"})", "c", nullptr},
      {R"({"selector":"#sel","value":"b'c"})", "b'c", nullptr},
      {R"({"selector":"#sel","text":"Gamma"})", "c", nullptr},
      {R"({"selector":"#sel","value":"a","index":2})", "a", nullptr},
      {R"({"selector":"#sel","value":3,"index":1})", "b'c", nullptr},
      {R"({"selector":"#sel","index":5})", nullptr, "Option index 5 not found"},
      {R"({"selector":"#sel","index":"1"})", nullptr,
       "Must provide either value, text, or index parameter"},
  };
  // The page is not reloaded between cases, so each starts from the previous selection. Successive
  // expected values differ, so a command that changed nothing would be noticed.
  for (const auto& c : cases) {
    auto outcome = run("select_option", c.params);
    if (c.selected == nullptr) {
      ASSERT_FALSE(outcome.ok()) << c.params;
      EXPECT_EQ(outcome.error(), c.error);
      continue;
    }
    ASSERT_TRUE(outcome.ok()) << c.params << ": " << outcome.error();
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(eval("document.getElementById('sel').value"), c.selected) << c.params;
  }
  // The two failures must be told apart: a missing list is reported as an element not found, with
  // its selector, while a missing option in a list that exists must not use that wording.
  auto missing_list = run("select_option", R"({"selector":"#nope","value":"a"})");
  ASSERT_FALSE(missing_list.ok());
  EXPECT_EQ(missing_list.error().rfind("Element not found: #nope - ", 0), 0u);
  auto missing_value = run("select_option", R"({"selector":"#sel","value":"zz"})");
  ASSERT_FALSE(missing_value.ok());
  EXPECT_EQ(missing_value.error().find("Element not found"), std::string::npos);

  // The second list shares the text Gamma and the value c with the first: only it changes.
  const struct {
    const char* params;
    json::Value values;  // of #sel and #sel2 afterwards
  } shared[] = {
      {R"({"selector":"#sel2","text":"Gamma"})", json::Value({"a", "g2"})},
      {R"({"selector":"#sel2","value":"c"})", json::Value({"a", "c"})},
  };
  // The form is reopened for each case, which puts #sel back to "a". An option looked up in the
  // whole page instead of inside the given list would change #sel and leave #sel2 alone.
  for (const auto& c : shared) {
    open("form.html");
    auto outcome = run("select_option", c.params);
    ASSERT_TRUE(outcome.ok()) << c.params << ": " << outcome.error();
    EXPECT_EQ(eval("['sel', 'sel2'].map((id) => document.getElementById(id).value)"), c.values)
        << c.params;
  }
}

TEST_F(NavigationAndInteraction, ClickRetriesWithinItsTimeoutThenNamesTheSelector) {
  open("form.html");
  // The proxy's count runs on across tests, so the searches made by this click are taken as a
  // difference.
  const std::size_t before = proxy().find_element_requests();
  auto missing = run("click", R"({"selector":"#missing","timeout":2.9})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Element not found: #missing - ", 0), 0u) << missing.error();
  // Something must follow the prefix, so the reason for the failure is passed on and not just the
  // selector.
  EXPECT_GT(missing.error().size(), std::string("Element not found: #missing - ").size());
  EXPECT_EQ(proxy().find_element_requests() - before, 5u);

  // A timeout of 0 still allows one attempt, which is enough for a button that is already there.
  auto clicked = run("click", R"({"selector":"//button[@id='btn']","timeout":0})");
  ASSERT_TRUE(clicked.ok()) << clicked.error();
  EXPECT_EQ(eval("document.getElementById('out').textContent"), "clicked");
}

TEST_F(NavigationAndInteraction, ClickStopsRetryingOnceItsTimeoutHasPassed) {
  open("form.html");
  // Each search waits out the implicit wait, which outlasts the click's whole timeout.
  ASSERT_TRUE(session().set_timeouts({std::nullopt, std::nullopt, 2500}).ok());
  const std::size_t before = proxy().find_element_requests();
  auto missing = run("click", R"({"selector":"#missing","timeout":2})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Element not found: #missing - ", 0), 0u) << missing.error();
  EXPECT_EQ(proxy().find_element_requests() - before, 1u);
}

TEST_F(NavigationAndInteraction, TypeTextClearsFirstUnlessToldNot) {
  open("form.html");
  auto refused = run("type_text", "{}");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Required parameter 'selector' is missing");

  // The field begins with "start", and the boolean false makes the new text follow it, giving
  // "start-more".
  ASSERT_TRUE(run("type_text", R"({"selector":"#name","text":"-more","clear_first":false})").ok());
  EXPECT_EQ(eval("document.getElementById('name').value"), "start-more");
  // The string "false" is not a boolean, so the default applies and the field is cleared. Without
  // clearing, it would read "start-morefresh".
  ASSERT_TRUE(run("type_text", R"({"selector":"#name","text":"fresh","clear_first":"false"})").ok());
  EXPECT_EQ(eval("document.getElementById('name').value"), "fresh");
  auto missing = run("type_text", R"({"selector":"#nope","text":"x"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Element not found: #nope - ", 0), 0u);
}

TEST_F(NavigationAndInteraction, ScrollMovesByWholePixelsOrCentresTheElement) {
  open("tall.html");
  // Directions are matched with their case, so "Down" is rejected.
  auto wrong = run("scroll", R"({"direction":"Down"})");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "Invalid scroll direction: Down");

  // These steps add up from the top of the page: 12.7 is cut to 12, the default amount of 500
  // brings it to 512, and -200 downwards moves back up to 312. The sideways scroll is read from
  // its own axis.
  ASSERT_TRUE(run("scroll", R"({"direction":"down","amount":12.7})").ok());
  EXPECT_EQ(eval("window.scrollY"), 12);
  ASSERT_TRUE(run("scroll", R"({"direction":"down"})").ok());
  EXPECT_EQ(eval("window.scrollY"), 512);
  ASSERT_TRUE(run("scroll", R"({"direction":"down","amount":-200})").ok());
  EXPECT_EQ(eval("window.scrollY"), 312);
  ASSERT_TRUE(run("scroll", R"({"direction":"right","amount":30})").ok());
  EXPECT_EQ(eval("window.scrollX"), 30);

  // With a selector the element decides where the page goes and the direction has no effect. The
  // middle of the element must lie within 2 pixels of the middle of the viewport, which leaves
  // room for rounding.
  ASSERT_TRUE(run("scroll", R"({"direction":"up","selector":"#target"})").ok());
  const auto centre = eval(
      "(function(){var r=document.getElementById('target').getBoundingClientRect();"
      "return Math.abs((r.top + r.bottom) / 2 - document.documentElement.clientHeight / 2) < 2;})()");
  EXPECT_TRUE(centre == true);
  // The page was at 312 before, so a position beyond 3000 proves that it moved down although the
  // direction said "up".
  EXPECT_GT(eval("window.scrollY").get<double>(), 3000);
}

}  // namespace
}  // namespace gleanary::interpreter_test

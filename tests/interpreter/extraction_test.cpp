// Text, HTML and link extraction on a live browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "interpreter/live_browser.h"
#include "support/files.h"

namespace gleanary::interpreter_test {
namespace {

using Extraction = LiveBrowser;

using gleanary::testing::read_file;

// The page is opened with both a query and a fragment so that the expected addresses show which
// parts of the base survive resolution.
TEST_F(Extraction, LinksResolveAgainstThePageAddressOnlyWhenAsked) {
  open("links.html?from=1#here");
  const std::string origin = "http://127.0.0.1:" + std::to_string(pages_port());
  const std::vector<std::string> written = {
      "/docs", "docs/intro", "", "https://other.test/x", "page.html",
      "../up", "?q=1", "#top", "//other.test/x", "javascript:void(0)"};
  auto absolute = run("extract_links", "{}");
  ASSERT_TRUE(absolute.ok()) << absolute.error();
  // An outcome holds an optional value, hence the double dereference here and below. "?q=1"
  // replaces the page's query, "#top" keeps "?from=1" but replaces "#here", and "//other.test/x"
  // takes the page's http scheme. The empty link stays empty rather than becoming the page
  // address.
  EXPECT_EQ(**absolute,
            json::Value({origin + "/docs", origin + "/docs/intro", "", "https://other.test/x",
                         origin + "/page.html", origin + "/up", origin + "/links.html?q=1",
                         origin + "/links.html?from=1#top", "http://other.test/x",
                         "javascript:void(0)"}));

  // A selector that is not a string counts as not given: with 5 the command still returns all ten
  // links, in page order and as written.
  auto raw = run("extract_links", R"({"absolute_urls":false,"selector":5})");
  ASSERT_TRUE(raw.ok()) << raw.error();
  EXPECT_EQ(**raw, json::Value(written));

  // No match is an empty array here, not an error.
  auto none = run("extract_links", R"({"selector":"nav a"})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(**none, json::Value::array());
}

TEST_F(Extraction, TextOfOneOrManyElementsOrAnAttribute) {
  open("table.html");
  // Without "multiple" the first match answers as a string, and with it all matches answer as an
  // array, even an empty one. An attribute the element lacks reads as an empty string.
  const struct {
    const char* params;
    json::Value answer;
  } cases[] = {
      {R"({"selector":"td.name"})", "x,1"},
      {R"({"selector":"td.name","multiple":true})", json::Value({"x,1", "plain"})},
      {R"({"selector":"tr.row","attribute":"data-id","multiple":true})",
       json::Value({"r1", "r2"})},
      {R"({"selector":"tr.row","attribute":"title"})", ""},
      {R"({"selector":"td.link","attribute":"innerHTML"})", R"(<a href="/a">A</a>)"},
      {R"({"selector":"td.none","multiple":true})", json::Value::array()},
      // Names that would change the request's path read their own attribute, or none.
      {R"({"selector":"#named","attribute":"title#frag"})", "TF"},
      {R"({"selector":"#named","attribute":"%74itle"})", "P"},
      {R"({"selector":"#named","attribute":"data x"})", ""},
      {R"({"selector":"#named","attribute":"a/b"})", ""},
  };
  for (const auto& c : cases) {
    auto outcome = run("extract_text", c.params);
    ASSERT_TRUE(outcome.ok()) << c.params << ": " << outcome.error();
    EXPECT_EQ(**outcome, c.answer) << c.params;
  }
  // In single mode a missing element is an error. Only its beginning is compared, because the
  // driver's own wording follows the dash.
  auto missing = run("extract_text", R"({"selector":"td.none"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Element not found: td.none - ", 0), 0u);
}

TEST_F(Extraction, HtmlIsReadAsInnerOrOuterHtml) {
  open("table.html");
  // Inner HTML is the default, and the extra "__block_id" parameter does not disturb the command.
  auto inner = run("extract_html", R"({"selector":".content","__block_id":"b1"})");
  ASSERT_TRUE(inner.ok()) << inner.error();
  EXPECT_EQ(**inner, "<p>Hi <b>there</b></p>");

  // Why the two are read as properties: as attributes the driver answers null for them.
  auto element = session().find_element(webdriver::Locator::css(".content"));
  ASSERT_TRUE(element.ok());
  auto as_attribute = session().attribute(*element, "innerHTML");
  ASSERT_TRUE(as_attribute.ok());
  EXPECT_FALSE(as_attribute->has_value());

  // A selector starting with "//" is taken as XPath; the others in this test are CSS.
  auto outer = run("extract_html", R"({"selector":"//td[@class='name']","inner_html":false})");
  ASSERT_TRUE(outer.ok()) << outer.error();
  EXPECT_EQ(**outer, R"(<td class="name">x,1</td>)");

  auto many = run("extract_html", R"({"selector":".content","multiple":true})");
  ASSERT_TRUE(many.ok()) << many.error();
  // The second element is empty and still holds its place in the array, so positions match the
  // elements on the page.
  EXPECT_EQ(**many, json::Value({"<p>Hi <b>there</b></p>", "", "<i>third</i>"}));

  auto whole = run("extract_html", R"({"selector":"html"})");
  ASSERT_TRUE(whole.ok());
  EXPECT_NE(whole->value().get<std::string>().find("<table>"), std::string::npos);
}

// Removing the root's children leaves an html element with empty inner HTML. CSS matches "html"
// and "HTML" to that same element, but the fallback depends on the exact lower-case spelling, so
// the second run stays empty.
TEST_F(Extraction, AnEmptyDocumentFallsBackToOuterHtmlOnlyForTheHtmlSelector) {
  open("table.html");
  (void)eval("(document.documentElement.replaceChildren(), 0)");
  ::testing::internal::CaptureStdout();
  auto exact = run("extract_html", R"({"selector":"html"})");
  auto upper = run("extract_html", R"({"selector":"HTML"})");
  // The capture ends before the first assertion. A failed ASSERT returns from the test, and a
  // capture left open would swallow the output of later tests and break the next one that
  // captures.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(**exact, "<html></html>");
  ASSERT_TRUE(upper.ok()) << upper.error();
  EXPECT_EQ(**upper, "");
  // The length 13 is that of "<html></html>": 6 characters for the opening tag and 7 for the
  // closing one.
  const auto fallback = printed.find("🔧 HTML selector with innerHTML is empty, trying outerHTML instead...\n"
                                     "🔧 Fallback outerHTML length: 13\n");
  EXPECT_NE(fallback, std::string::npos) << printed;
  EXPECT_NE(printed.find("⚠️  Warning: HTML content is still empty! This might be due to:\n"
                         "   - Page not fully loaded\n"),
            std::string::npos)
      << printed;
}

TEST_F(Extraction, HtmlSavedToStampedFiles) {
  open("table.html");
  const auto folder = home() / "out" / "html";
  // Both ".html" endings are removed from the name before the stamp and a single ending are added,
  // so "page.html.html" becomes "page_", the stamp, then ".html".
  json::Value params = {{"selector", ".content"},
                        {"save_location", folder.string()},
                        {"filename", "page.html.html"}};
  auto saved = run("extract_html", params);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const json::Value& result = **saved;
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result.begin().key(), "content");
  EXPECT_EQ(result["content"], "<p>Hi <b>there</b></p>");
  EXPECT_EQ(result["save_location"], folder.string());
  const std::string path = result["file_saved"];
  EXPECT_TRUE(std::regex_match(path, std::regex(folder.string() + "/page_\\d{8}_\\d{6}\\.html")))
      << path;
  EXPECT_EQ(read_file(path), "<p>Hi <b>there</b></p>");

  params["multiple"] = true;
  params["filename"] = "";
  auto many = run("extract_html", params);
  ASSERT_TRUE(many.ok()) << many.error();
  const json::Value& files = (**many)["files_saved"];
  ASSERT_EQ(files.size(), 2u);  // the empty second element is not saved but keeps its number
  // An empty filename leaves nothing in front of the underscore. With "multiple", the element's
  // position, counted from 1, follows the stamp, so the two files end in _1 and _3, while
  // "content" still lists three entries.
  EXPECT_TRUE(std::regex_match(files[0].get<std::string>(),
                               std::regex(".*/_\\d{8}_\\d{6}_1\\.html")));
  EXPECT_TRUE(std::regex_match(files[1].get<std::string>(),
                               std::regex(".*/_\\d{8}_\\d{6}_3\\.html")));
  EXPECT_EQ((**many)["content"].size(), 3u);
  EXPECT_EQ(read_file(files[1].get<std::string>()), "<i>third</i>");

  // A regular file stands where the folder should be, so saving fails and the command reports the
  // system's own error text. The temporary stream closes at the end of the statement, so the file
  // exists before the command runs.
  std::ofstream(home() / "blocker") << "x";
  params["save_location"] = (home() / "blocker").string();
  auto blocked = run("extract_html", params);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Not a directory");
}

}  // namespace
}  // namespace gleanary::interpreter_test

// The interpreter's pieces that need no browser: the selector rule, XPath literals, the
// URL check, number text and saturating conversions, file stamps and names, the CSV writer
// and the column definitions of structured extraction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scrapper/commands/html_files.h"
#include "scrapper/commands/structured_extract.h"
#include "scrapper/csv_writer.h"
#include "scrapper/element_search.h"
#include "scrapper/file_timestamp.h"
#include "scrapper/numbers.h"
#include "scrapper/url_check.h"

namespace gleanary::scrapper {
namespace {

// 2024-03-07T09:15:02Z
SystemTime march_seventh() {
  return SystemTime(std::chrono::seconds(1709802902));
}

// The opening characters decide: "//" and "(//" mean XPath, and the other beginnings here mean
// CSS. A single slash, a leading dot or a leading space is therefore CSS, even where the text
// would be a valid XPath. The selector is passed on unchanged, with no trimming.
TEST(SelectorRule, TellsXPathFromCss) {
  const std::pair<const char*, bool> cases[] = {
      {"//div", true},      {"(//a)[2]", true}, {"//", true},     {"(/a)", false},
      {"/html/body", false}, {".//div", false}, {" //div", false}, {"", false},
      {"(//", true},        {"(/", false},      {"div.x", false},
  };
  for (const auto& [selector, xpath] : cases) {
    EXPECT_EQ(is_xpath(selector), xpath) << selector;
    const auto locator = locator_for(selector);
    EXPECT_EQ(locator.strategy, xpath ? "xpath" : "css selector") << selector;
    EXPECT_EQ(locator.value, selector);
  }
}

// XPath 1.0 literals have no escape character, so a text with one kind of quote is wrapped in the
// other kind, and a text with both has to be joined from pieces. Thus a'b"c splits at the
// apostrophe into 'a', "'" and 'b"c'. No empty piece is written when the text begins or ends with
// an apostrophe.
TEST(XPathLiteral, QuotesWithTheOtherQuoteOrConcat) {
  const std::pair<const char*, const char*> cases[] = {
      {"b", "'b'"},
      {"", "''"},
      {"b'c", "\"b'c\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a'b\"c", "concat('a', \"'\", 'b\"c')"},
      {"'\"", "concat(\"'\", '\"')"},
      {"x\"'", "concat('x\"', \"'\")"},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(xpath_string_literal(text), literal) << text;
}

TEST(UrlCheck, NavigationAddressSendsAbsoluteUrlsUnchangedAndPrefixesBareHosts) {
  struct Case {
    const char* input;
    const char* sent;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://x.test", "http://x.test"},
      {"HTTP://X.test/a b", "HTTP://X.test/a b"},
      {"example.test/x", "https://example.test/x"},
      {"example.test", "https://example.test"},
      {"localhost:8080/x", "localhost:8080/x"},  // a scheme "localhost" with an opaque path
      {"mailto:someone@x.test", "mailto:someone@x.test"},
      {"file:///tmp/a.html", "file:///tmp/a.html"},
      {"about:blank", "about:blank"},
      {"http:example.test", "http:example.test"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"http://[::1]:9/", "http://[::1]:9/"},
      {"http://bücher.test/", "http://bücher.test/"},
      {"https:", nullptr},
      {"http://", nullptr},
      {"http://x.test:99999/", nullptr},
      {"http://x.test:8a/", nullptr},
      {"http://[::1/", nullptr},
      {"http://1.2.3.256/", nullptr},
      {"http://a b/", nullptr},
      {"", nullptr},  // "https://" with nothing after it has no host
      {"/relative/path", "https:///relative/path"},  // the special scheme skips the slashes
  };
  for (const auto& c : cases) {
    auto sent = navigation_address(c.input);
    // A null expectation marks a refusal; the wording of the faults is checked in the next test.
    if (c.sent == nullptr) {
      EXPECT_FALSE(sent.ok()) << c.input << " -> " << (sent ? *sent : "");
    } else {
      ASSERT_TRUE(sent.ok()) << c.input << ": " << sent.error();
      EXPECT_EQ(*sent, c.sent);
    }
  }
}

TEST(UrlCheck, NamesTheFault) {
  EXPECT_EQ(parse_absolute_url("example.test/x").error(), "relative URL without a base");
  EXPECT_EQ(parse_absolute_url("https:").error(), "empty host");
  EXPECT_EQ(parse_absolute_url("http://x:70000/").error(), "invalid port number");
  EXPECT_EQ(navigation_address("").error(), "empty host");
}

// Port 80 is dropped for http and 443 for https, while other ports stay. The host comes out in
// lower case, and path, query and fragment are left out. A blob address takes the origin of the
// URL inside it; the file, data and about addresses give the text "null".
TEST(UrlCheck, OriginOmitsTheDefaultPortAndIsNullForOpaqueOrigins) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/a/b?q=1#f", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:80/a", "http://127.0.0.1"},
      {"https://Example.TEST/", "https://example.test"},
      {"https://example.test:443/", "https://example.test"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"file:///tmp/x.html", "null"},
      {"data:text/html,hi", "null"},
      {"about:blank", "null"},
      {"blob:https://a.test/uuid", "https://a.test"},
  };
  for (const auto& [url, origin] : cases) {
    auto parsed = parse_absolute_url(url);
    ASSERT_TRUE(parsed.ok()) << url << ": " << parsed.error();
    EXPECT_EQ(parsed->origin(), origin) << url;
  }
}

// Both ends of the range are written out in digits: 1e-7 becomes 0.0000001, and the last row is 2
// to the power 64, one more than a 64-bit unsigned integer can hold.
TEST(Numbers, TextIsShortestAndNeverInExponentForm) {
  const std::pair<double, const char*> cases[] = {
      {30, "30"},   {2.5, "2.5"}, {0.1, "0.1"},   {-1, "-1"},  {0.9, "0.9"},
      {5, "5"},     {1e16, "10000000000000000"}, {1e-7, "0.0000001"}, {12.7, "12.7"},
      {18446744073709551616.0, "18446744073709551616"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

// Casting NaN or an out-of-range double to an integer is undefined in C++, so the range has to be
// settled before the cast. NaN becomes 0, values beyond the range become the nearest limit, and
// the rest lose their fraction: -200.9 gives -200, and -0.5 gives 0 even for an unsigned target.
TEST(Numbers, TruncateTowardZeroAndSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  constexpr auto kU64 = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
  const std::pair<double, std::uint64_t> u64[] = {
      {2.9, 2}, {-3, 0}, {-0.5, 0}, {nan, 0}, {1e30, kU64}, {inf, kU64}, {0, 0}, {10, 10}};
  for (const auto& [in, out] : u64) EXPECT_EQ(to_u64_saturating(in), out) << in;
  const std::pair<double, std::uint32_t> u32[] = {
      {1024.9, 1024}, {-5, 0}, {4294967295.5, 4294967295u}, {1e12, 4294967295u}, {nan, 0}};
  for (const auto& [in, out] : u32) EXPECT_EQ(to_u32_saturating(in), out) << in;
  const std::pair<double, std::int64_t> i64[] = {
      {12.7, 12}, {-200.9, -200}, {nan, 0}, {1e300, kI64Max}, {-1e300, kI64Min}, {-inf, kI64Min}};
  for (const auto& [in, out] : i64) EXPECT_EQ(to_i64_saturating(in), out) << in;
  EXPECT_EQ(doubled_saturating(10), 20u);
  EXPECT_EQ(doubled_saturating(kU64), kU64);  // no wrap to a small count
  // Half the maximum plus one is 2 to the power 63; doubling it would just overflow and wrap to 0,
  // so this is the smallest input that has to saturate.
  EXPECT_EQ(doubled_saturating(kU64 / 2 + 1), kU64);
}

TEST(FileNames, StampIsUtcWhateverTheTimeZone) {
  const char* saved = std::getenv("TZ");
  // Tokyo is nine hours ahead of UTC, so a stamp made from local time would read 20240307_181502.
  setenv("TZ", "Asia/Tokyo", 1);
  // Makes the C library take up the changed variable; without it the old zone could stay in force.
  tzset();
  EXPECT_EQ(file_timestamp(march_seventh()), "20240307_091502");
  if (saved) setenv("TZ", saved, 1); else unsetenv("TZ");
  tzset();
}

TEST(FileNames, HtmlNamesDropEveryTrailingLowerCaseHtml) {
  using commands::html_file_name;
  EXPECT_EQ(html_file_name("page.html", std::nullopt, march_seventh()), "page_20240307_091502.html");
  EXPECT_EQ(html_file_name("page.html.html", std::nullopt, march_seventh()),
            "page_20240307_091502.html");
  EXPECT_EQ(html_file_name("report.HTML", 2, march_seventh()),
            "report.HTML_20240307_091502_3.html");
  EXPECT_EQ(html_file_name("", std::nullopt, march_seventh()), "_20240307_091502.html");
  EXPECT_EQ(html_file_name("page.htm", 0, march_seventh()), "page.htm_20240307_091502_1.html");
}

// Among these rows the stamp appears just for extracted-data.csv in create mode; report gets none.
// Create mode reduces report.csv.csv to report.csv, while append mode keeps it as given. The
// suffix is matched by case, so data.CSV gains a second ending in both modes.
TEST(FileNames, CsvNamesByMode) {
  using commands::csv_file_name;
  struct Case {
    const char* output_file;
    const char* mode;
    const char* name;
  };
  const Case cases[] = {
      {"extracted-data.csv", "create", "extracted-data_20240307_091502.csv"},
      {"extracted-data.csv", "append", "extracted-data.csv"},
      {"report", "create", "report.csv"},
      {"report.csv.csv", "create", "report.csv"},
      {"report.csv.csv", "append", "report.csv.csv"},
      {"data.CSV", "create", "data.CSV.csv"},
      {"data.CSV", "append", "data.CSV.csv"},
      {"", "create", ".csv"},
      {"report", "Append", "report.csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_file_name(c.output_file, c.mode, march_seventh()), c.name)
        << c.output_file << " " << c.mode;
  }
}

// A comma, quote, line feed or carriage return forces quotes, and inner quotes are doubled, so "q"
// is written as """q""". Blanks alone need no quoting, and an empty field beside another one is
// written as nothing.
TEST(CsvWriter, QuotesOnlyWhenNeededAndEndsEveryRecordWithLf) {
  CsvWriter writer;
  ASSERT_TRUE(writer.write_record({"name", "price"}).ok());
  ASSERT_TRUE(writer.write_record({"x,1", "\"q\""}).ok());
  ASSERT_TRUE(writer.write_record({"  ", ""}).ok());
  ASSERT_TRUE(writer.write_record({"line\nbreak", "cr\r"}).ok());
  EXPECT_EQ(writer.buffer(),
            "name,price\n\"x,1\",\"\"\"q\"\"\"\n  ,\n\"line\nbreak\",\"cr\r\"\n");
}

// A record that is empty or has one empty field would otherwise be a blank line, which CSV readers
// commonly skip, so it is written as two quotes.
TEST(CsvWriter, EmptyRecordsAreTwoQuotesAndCountsMustMatchTheFirst) {
  CsvWriter empty;
  ASSERT_TRUE(empty.write_record({}).ok());
  ASSERT_TRUE(empty.write_record({}).ok());
  EXPECT_EQ(empty.buffer(), "\"\"\n\"\"\n");

  CsvWriter single;
  ASSERT_TRUE(single.write_record({""}).ok());
  EXPECT_EQ(single.buffer(), "\"\"\n");

  CsvWriter uneven;
  ASSERT_TRUE(uneven.write_record({}).ok());
  // The first record fixes the number of fields, even when that number is 0. The refused record
  // must leave the buffer as it was, which the last check confirms.
  auto refused = uneven.write_record({"a"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "CSV error: found record with 1 fields, but the previous record has 0 fields");
  EXPECT_EQ(uneven.buffer(), "\"\"\n");
}

// Unusable entries are not dropped: a name that is a number counts as no name, and an element that
// is not an object becomes a column of defaults, so all seven keep their positions.
TEST(Columns, ReadByKeyWithTheirFallbacks) {
  auto columns = commands::parse_columns(R"( [
    {"name":"A","selector":".a","attribute":"href"},
    {"selector":"ROW.id"},
    {"name":"S","isJs":true,"selector":"ROW.title"},
    {"name":"T","isJs":"true","jsCode":"1"},
    {"name":"U","input_type":"JS","jsCode":""},
    {"name":7,"input_type":"text"},
    "not an object"
  ] )");
  ASSERT_TRUE(columns.ok()) << columns.error();
  // Stops the test on a wrong size, since the checks below index up to 6.
  ASSERT_EQ(columns->size(), 7u);
  const auto& c = *columns;
  EXPECT_EQ(c[0].name, "A");
  EXPECT_EQ(c[0].attribute, "href");
  EXPECT_FALSE(c[0].script);
  EXPECT_EQ(c[1].name, std::nullopt);
  EXPECT_EQ(c[1].label(), "unknown");
  // The attribute falls back to "text" when the key is absent.
  EXPECT_EQ(c[1].attribute, "text");
  EXPECT_TRUE(c[2].script);
  EXPECT_EQ(c[2].code, "ROW.title");  // no jsCode: the selector is the code
  EXPECT_FALSE(c[3].script);          // the string "true" is not the boolean
  EXPECT_TRUE(c[4].script);
  // An empty jsCode that is present is kept as it is; the fallback to the selector applies when
  // the key is missing.
  EXPECT_EQ(c[4].code, "");
  EXPECT_EQ(c[5].name, std::nullopt);
  EXPECT_FALSE(c[6].script);
  EXPECT_EQ(c[6].selector, "");
  // Columns without a name are left out rather than listed as "unknown", so seven columns give
  // four headers and the two lists cannot be matched by index.
  EXPECT_EQ(commands::column_header_names(c), (std::vector<std::string>{"A", "S", "T", "U"}));
}

// The first and last texts are valid JSON of the wrong kind. The last is a string that contains an
// array, which shows that the text is decoded once and not unwrapped again.
TEST(Columns, RefuseTextThatIsNotAJsonArray) {
  for (const char* text : {"{\"name\":\"a\"}", "[1,", "", "\"[]\""}) {
    auto columns = commands::parse_columns(text);
    ASSERT_FALSE(columns.ok()) << text;
    EXPECT_EQ(columns.error().rfind("Invalid columns JSON: ", 0), 0u) << columns.error();
  }
}

// The row number counts from 0, so 3 picks the fourth match. The column's code goes in unescaped
// after "return", so it has to read as an expression there. A result of undefined or null turns
// into empty text, and an exception comes back as text starting with "ERROR: ". The leading
// "return" hands the value back, because WebDriver runs a script as a function body.
TEST(Columns, ScriptBindsTheRowWithAnEscapedSelectorLiteral) {
  EXPECT_EQ(commands::column_script("tr.row", 3, "ROW.id"),
            "return (function() { try { var ROW = document.querySelectorAll(\"tr.row\")[3]; "
            "let __val = (function() { return ROW.id })(); return (__val === undefined || "
            "__val === null) ? '' : String(__val); } catch(e) { console.error('JS Error:', e); "
            "return 'ERROR: ' + e.message; } })();");
  // The selector holds quotes, a backslash and a tab; each has to be escaped, or the quotes would
  // end the JavaScript string early and the backslash would change its meaning.
  const std::string script = commands::column_script("a[title=\"x\\y\"]\t", 0, "1");
  EXPECT_NE(script.find("querySelectorAll(\"a[title=\\\"x\\\\y\\\"]\\t\")[0]"),
            std::string::npos)
      << script;
}

}  // namespace
}  // namespace gleanary::scrapper

/*
 * Checks the text forms of the browser and driver records: compact JSON for answers, indented JSON
 * for the installation file, and a debug form. The installation record is also read back from
 * text, with a table of malformed inputs whose messages must match down to line and column. The
 * tests work on strings alone and touch no files.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/chrome_status.h"

namespace gleanary::records {
namespace {

// The path has Windows separators, which gives the JSON and debug forms backslashes to escape; to
// a POSIX path they are ordinary characters.
ChromeDriverInstallation sample() {
  return {"126.0.6478.126", "126.0.6478.126", "C:\\x\\chromedriver.exe", "2024-06-01T10:00:00.123+00:00"};
}

TEST(ChromeStatusJson, CompactAnswers) {
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ((ChromeInfo{"", "", false}).serialize(), R"({"version":"","path":"","is_installed":false})");
  EXPECT_EQ((ChromeInfo{"126.0", "C:\\x", true}).serialize(),
            R"({"version":"126.0","path":"C:\\x","is_installed":true})");
  EXPECT_EQ((ChromeDriverInstallationInfo{false, std::nullopt, std::nullopt, true}).serialize(),
            R"({"is_installed":false,"chromedriver_version":null,"chrome_version":null,"needs_update":true})");
}

TEST(ChromeStatusJson, InstallationFileIsPretty) {
  auto text = sample().to_pretty_json();
  ASSERT_TRUE(text);
  // Backslashes are escaped twice here, once for C++ and once for JSON: four in this literal are
  // two in the file and one in the path.
  EXPECT_EQ(*text,
            "{\n"
            "  \"chrome_version\": \"126.0.6478.126\",\n"
            "  \"chromedriver_version\": \"126.0.6478.126\",\n"
            "  \"chromedriver_path\": \"C:\\\\x\\\\chromedriver.exe\",\n"
            "  \"installed_at\": \"2024-06-01T10:00:00.123+00:00\"\n"
            "}");
  auto back = ChromeDriverInstallation::from_json_text(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->chromedriver_path.native(), "C:\\x\\chromedriver.exe");
  // The debug text contains all four fields, so comparing it compares the whole record after the
  // round trip.
  EXPECT_EQ(back->debug_text(), sample().debug_text());
}

TEST(ChromeStatusJson, PathThatIsNotTextCannotBeWritten) {
  auto record = sample();
  // The byte FF occurs in no UTF-8 text. A POSIX path can hold it but a JSON string can't, so
  // writing has to fail rather than alter the path.
  record.chromedriver_path = std::string("/opt/\xFF/chromedriver");
  EXPECT_EQ(record.to_pretty_json().error(), "path contains invalid UTF-8 characters");
}

TEST(ChromeStatusJson, ReadingInstallationText) {
  const std::string pretty_missing =
      "{\n  \"chrome_version\": \"1\",\n  \"chromedriver_version\": \"2\",\n  \"chromedriver_path\": \"/d\"\n}";
  const std::string pretty_repeated =
      "{\n  \"chrome_version\": \"1\",\n  \"chrome_version\": \"1\",\n  \"x\": 1\n}";
  // Columns count the bytes read so far: in {"chrome_version":1} the brace, the 16-byte key, the
  // colon and the digit make 19. A wrong sequence is reported before its bracket is read, hence
  // column 21. Fields may come in any order or as an array in declaration order, and unknown
  // members are skipped, yet their values must still be valid JSON, as the 01 shows.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n\n", "EOF while parsing a value at line 3 column 0"},
      {pretty_missing, "missing field `installed_at` at line 5 column 1"},
      {pretty_repeated, "duplicate field `chrome_version` at line 3 column 18"},
      {R"({"chrome_version" :"1", "chrome_version"  : "2"})", "duplicate field `chrome_version` at line 1 column 42"},
      {R"(["1","2","/d","t"])", "ok 1|2|/d|t"},
      {R"(["1","2","/d"])", "invalid length 3, expected struct ChromeDriverInstallation with 4 elements at line 1 column 14"},
      {R"(["1","2","/d","t","5"])", "trailing characters at line 1 column 19"},
      {R"(["1","2","/d","t",])", "trailing comma at line 1 column 19"},
      {R"({"installed_at":"t","extra":{"deep":[1,{"x":null}]},"chromedriver_path":"/d","chromedriver_version":"2","chrome_version":"1"})",
       "ok 1|2|/d|t"},
      {R"({"chrome_version":1})", "invalid type: integer `1`, expected a string at line 1 column 19"},
      {R"({"chromedriver_path":["/d"]})", "invalid type: sequence, expected path string at line 1 column 21"},
      {R"({"chrome_version":null})", "invalid type: null, expected a string at line 1 column 22"},
      {R"("text")", "invalid type: string \"text\", expected struct ChromeDriverInstallation at line 1 column 6"},
      {"42 ", "invalid type: integer `42`, expected struct ChromeDriverInstallation at line 1 column 2"},
      {R"({"chrome_version":"1",})", "trailing comma at line 1 column 23"},
      {R"({"chrome_version":"1" "x":1})", "expected `,` or `}` at line 1 column 23"},
      {R"({"chrome_version" "1"})", "expected `:` at line 1 column 19"},
      {R"({"chrome_version":"1")", "EOF while parsing an object at line 1 column 21"},
      {R"({"x":[1,2)", "EOF while parsing a list at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {"{\"chrome_version\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
      {R"({"installed_at":"t","chromedriver_path":"/d","chromedriver_version":"2","chrome_version":"1"} x)",
       "trailing characters at line 1 column 95"},
  };
  for (const auto& c : cases) {
    auto r = ChromeDriverInstallation::from_json_text(c.text);
    // The four fields are joined into one line, so accepted and refused inputs can share a single
    // expected string.
    const std::string actual = r ? "ok " + r->chrome_version + "|" + r->chromedriver_version + "|" +
                                       r->chromedriver_path.native() + "|" + r->installed_at
                                 : r.error();
    EXPECT_EQ(actual, c.expected) << c.text;
  }
}

TEST(ChromeStatusDebug, QuotedAndEscaped) {
  EXPECT_EQ((ChromeInfo{"126.0", "C:\\x", true}).debug_text(),
            R"(ChromeInfo { version: "126.0", path: "C:\\x", is_installed: true })");
  EXPECT_EQ((ChromeInfo{"a\"b\n\x01", "", false}).debug_text(),
            R"(ChromeInfo { version: "a\"b\n\u{1}", path: "", is_installed: false })");
  EXPECT_EQ(sample().debug_text(),
            R"(ChromeDriverInstallation { chrome_version: "126.0.6478.126", chromedriver_version: "126.0.6478.126", )"
            R"(chromedriver_path: "C:\\x\\chromedriver.exe", installed_at: "2024-06-01T10:00:00.123+00:00" })");
}

}  // namespace
}  // namespace gleanary::records

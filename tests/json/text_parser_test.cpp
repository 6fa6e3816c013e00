/*
 * Runs tables of JSON text through the reader and compares either the value, written back as text,
 * or the exact error message. Whole documents go through parse_text by way of one helper that
 * turns both results into a string. The tests of skipping drive a TextParser directly, because
 * they look at where the cursor stands and whether one parser can go on to a second value. The
 * rows share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/text_parser.h"
#include "json/writer.h"

namespace gleanary::json {
namespace {

// The "ok " prefix keeps a parsed value from being mistaken for an error message, so each table
// row needs only one expected string.
std::string outcome(std::string_view text) {
  auto v = parse_text(text);
  return v ? "ok " + write(*v) : v.error();
}

TEST(JsonTextParser, ReadsValuesKeepingNumberKinds) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {" {\"a\" : [1, -2, 3.5, 1e2, true, false, null, \"x\"]}\n", R"(ok {"a":[1,-2,3.5,100.0,true,false,null,"x"]})"},
      {"18446744073709551615", "ok 18446744073709551615"},
      {"18446744073709551616", "ok 1.8446744073709552e19"},
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"-9223372036854775809", "ok -9.223372036854776e18"},
      {"-0", "ok 0"},
      {"-0.0", "ok -0.0"},
      {"1e-400", "ok 0.0"},
      {"\"\\u00e9\\ud83d\\ude00\\/\\b\"", "ok \"\xC3\xA9\xF0\x9F\x98\x80/\\b\""},
      {R"({"a":1,"b":2,"a":3})", R"(ok {"a":3,"b":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(JsonTextParser, FailuresCarryLineAndColumn) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[x]", "expected value at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12x\"", "invalid escape at line 1 column 7"},
      {"\"\\u1", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      // A comma before the first element is no separator: it is read as the element.
      {"[,1]", "expected value at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"{\n  \"a\": [1,\n  2,,]\n}", "expected value at line 3 column 5"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(JsonTextParser, NestingUpTo127LevelsReads) {
  EXPECT_TRUE(parse_text(std::string(127, '[') + std::string(127, ']')));
  EXPECT_FALSE(parse_text(std::string(128, '[') + std::string(128, ']')));
  // Far past the limit the reader stops at the limit instead of running off the stack.
  EXPECT_EQ(outcome(std::string(100000, '[') + std::string(100000, ']')),
            "recursion limit exceeded at line 1 column 128");
}

// A value past the limit is stepped over whole, so what follows it can still be read.
TEST(JsonTextParser, ValueWithinLimitSkipsWhatIsTooDeep) {
  // Wraps a 0 in arrays and objects by turns: deep(3) is [{"k":[0]}]. Two openers take six bytes,
  // so the first 300 bytes of deep(200) end just where a value is due. The whole of deep(200) is
  // 801 bytes, which puts the stray x behind one more bracket at column 803.
  const auto deep = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += "0";
    for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
    return text;
  };
  const struct {
    std::string text;
    const char* expected;  // the value written, "skipped", or the failure
  } cases[] = {
      {deep(kMaxNesting) + ",", "read"},
      {deep(kMaxNesting + 1) + ",", "skipped"},
      {deep(30000) + ",", "skipped"},
      // Past the limit the grammar is still checked to the value's end.
      {deep(200).substr(0, 300), "EOF while parsing a value at line 1 column 300"},
      {"[" + deep(200) + "x]", "expected `,` or `]` at line 1 column 803"},
      {"[1,]", "trailing comma at line 1 column 4"},
  };
  for (const auto& c : cases) {
    TextParser parser(c.text);
    auto value = parser.parse_value_within_limit();
    // An empty result is not a failure: the text was sound but nested too deeply to be kept.
    const std::string got = !value ? value.error() : *value ? "read" : "skipped";
    EXPECT_EQ(got, c.expected) << c.text.substr(0, 40);
    // The rows that succeed end in a comma, which must come next whether the value was read or
    // skipped.
    if (value) {
      EXPECT_EQ(parser.skip_whitespace(), ',') << "the cursor stands after the value";
    }
  }
  // The limit is whole again for the next value.
  const std::string two = deep(kMaxNesting + 1) + deep(kMaxNesting);
  // Both values go through one parser, since a new one would start with a full limit anyway.
  TextParser parser(two);
  ASSERT_TRUE(parser.parse_value_within_limit());
  auto second = parser.parse_value_within_limit();
  // The first half only rules out an error; the second also demands that the value was kept, not
  // skipped.
  ASSERT_TRUE(second && *second);
}

// Skipping checks strings as reading does, but leaves surrogates unpaired.
TEST(JsonTextParser, SkippedValuesCheckTheirStrings) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {R"(["a\"b\\", {"k\u00e9": "\t"}])", "ok"},
      {R"("\ud800")", "ok"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {R"(["\u12x"])", "invalid escape at line 1 column 8"},
      {R"({"a\x": 1})", "invalid escape at line 1 column 5"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
  };
  for (const auto& c : cases) {
    TextParser parser(c.text);
    const Status st = parser.ignore_value();
    EXPECT_EQ(st ? std::string("ok") : st.error(), c.expected) << c.text;
  }
}

TEST(JsonTextParser, TrailingWhitespaceAndLineFeedRead) {
  EXPECT_EQ(outcome("{}  \n\r\t"), "ok {}");
  EXPECT_EQ(outcome("{}  \nx"), "trailing characters at line 2 column 1");
}

}  // namespace
}  // namespace gleanary::json

/*
 * Pins the exact text and error messages that the common helpers produce, since a change of one
 * character there would show in their output. Times, byte strings and results go in as literals
 * and come back compared whole; the clock and the random identifiers, which differ on each run,
 * are matched against a pattern instead. The tests share no state, so they can run in any order.
 */
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/result.h"
#include "common/time.h"
#include "common/utf8.h"
#include "common/uuid.h"

namespace gleanary {
namespace {

// The sum is taken in nanoseconds: 1714558830 seconds become about 1.7e18, which still fits a
// signed 64-bit count.
SystemTime at(long long secs, long long nanos) {
  return SystemTime(std::chrono::nanoseconds(secs * 1'000'000'000LL + nanos));
}

// A fraction has 0, 3, 6 or 9 digits, the fewest that lose nothing: 100'000'000 ns gives .100,
// while 1 ns needs all nine.
TEST(Rfc3339, ShortestExactFraction) {
  struct Case {
    long long nanos;
    const char* text;
  } cases[] = {
      {0, "2024-05-01T10:20:30+00:00"},
      {123'000'000, "2024-05-01T10:20:30.123+00:00"},
      {100'000'000, "2024-05-01T10:20:30.100+00:00"},
      {123'456'000, "2024-05-01T10:20:30.123456+00:00"},
      {123'456'789, "2024-05-01T10:20:30.123456789+00:00"},
      {1, "2024-05-01T10:20:30.000000001+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339_utc(at(1714558830, c.nanos)), c.text) << c.nanos;
  }
}

TEST(Rfc3339, NowIsUtcWithNumericOffset) {
  std::string s = now_rfc3339();
  EXPECT_TRUE(std::regex_match(s, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)"))) << s;
}

TEST(FormatTime, MillisecondPattern) {
  // 7'900'000 ns is 7.9 ms and prints as .007: the pattern cuts off, it does not round.
  EXPECT_EQ(format_utc(at(1714558830, 7'900'000), "%Y-%m-%d %H:%M:%S%.3f"), "2024-05-01 10:20:30.007");
  EXPECT_EQ(format_utc(at(1714558830, 0), "%Y%m%d_%H%M%S"), "20240501_102030");
}

TEST(Uuid, LowerCaseVersion4) {
  std::string a = new_uuid_v4(), b = new_uuid_v4();
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
}

TEST(Utf8, ReportsValidPrefixAndSequenceLength) {
  struct Case {
    std::string bytes;
    const char* message;  // nullptr: valid
  } cases[] = {
      {"plain", nullptr},
      {"\xC3\xA9t\xC3\xA9", nullptr},
      {"\xF0\x9F\x98\x80", nullptr},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"a\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"x\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 1"},
  };
  for (const auto& c : cases) {
    auto err = validate_utf8(c.bytes);
    if (!c.message) {
      EXPECT_FALSE(err.has_value()) << c.bytes;
    } else {
      // Must stop here when no error came back, as the next line dereferences it.
      ASSERT_TRUE(err.has_value()) << c.message;
      EXPECT_EQ(err->message(), c.message);
    }
  }
}

TEST(Base64, RoundTripsAndRejectsGarbage) {
  // The explicit length 3 keeps the leading NUL, which would otherwise end the string at once.
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    auto decoded = base64_decode(base64_encode(s));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, s);
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  // Three characters are no whole group of four.
  EXPECT_FALSE(base64_decode("abc").has_value());
  EXPECT_FALSE(base64_decode("a*c=").has_value());
}

TEST(Result, CarriesValueOrText) {
  Result<int> ok = 3;
  Result<int> bad = make_error("boom");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 3);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "boom");
  Status s;
  EXPECT_TRUE(s.ok());
  Status f = make_error("x");
  EXPECT_EQ(f.error(), "x");
}

}  // namespace
}  // namespace gleanary

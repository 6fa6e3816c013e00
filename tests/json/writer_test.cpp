#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/writer.h"

namespace gleanary::json {
namespace {

TEST(JsonWriter, FloatLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {120, "120.0"},
      {0.1, "0.1"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e20, "1.5e20"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {1e21, "1e21"},
      {12.5, "12.5"},
      {0.001, "0.001"},
      {-3.25, "-3.25"},
      {1234567890123456.7, "1234567890123456.8"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {123456789012345678.0, "1.2345678901234568e17"},
      {1.5e-7, "1.5e-7"},
      {0.00012345, "0.00012345"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_f64(c.value), c.text) << c.text;
    EXPECT_EQ(write(Value(c.value)), c.text) << c.text;
  }
}

TEST(JsonWriter, IntegersKeepTheirKind) {
  EXPECT_EQ(write(Value(std::uint64_t{18446744073709551615ULL})), "18446744073709551615");
  EXPECT_EQ(write(Value(std::int64_t{-9223372036854775807LL - 1})), "-9223372036854775808");
  EXPECT_EQ(write(Value(std::int64_t{0})), "0");
  // What the parser reads keeps its kind: 5, -5 and 5.0 stay apart.
  EXPECT_EQ(write(Value::parse("[5,-5,5.0,1e2,-0]")), "[5,-5,5.0,100.0,0]");
}

TEST(JsonWriter, TextEscapes) {
  const std::string text = std::string("a\tb\"c\xC3\xA9\x1F/\x7F\\\b\f\n\r") + '\0';
  EXPECT_EQ(write(Value(text)), "\"a\\tb\\\"c\xC3\xA9\\u001f/\x7F\\\\\\b\\f\\n\\r\\u0000\"");
}

// Texts are passed over a word at a time: every byte value must get its escape at every
// offset within a word and in the tail after the last whole word.
TEST(JsonWriter, EveryByteAtEveryOffsetGetsItsEscape) {
  const auto escaped = [](unsigned char c) -> std::string {
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\b': return "\\b";
      case '\f': return "\\f";
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
    }
    if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
    }
    return std::string(1, static_cast<char>(c));
  };
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = static_cast<char>(b);
      const std::string expected =
          "\"" + std::string(at, 'x') + escaped(static_cast<unsigned char>(b)) + std::string(18 - at, 'x') + "\"";
      std::string out;
      write_string(out, text);
      ASSERT_EQ(out, expected) << "byte " << b << " at " << at;
    }
  }
  // Neighbours that only look alike to a word test: bytes just above a control, a quote and
  // a backslash, and high bytes that must not borrow into their neighbours.
  std::string out;
  write_string(out, "\x20\x21\x23\x5B\x5D\x80\xFF\x9F" "\xA0\x20\x21\x23\x5B\x5D\x80\xFF");
  EXPECT_EQ(out, "\"\x20\x21\x23\x5B\x5D\x80\xFF\x9F" "\xA0\x20\x21\x23\x5B\x5D\x80\xFF\"");
}

TEST(JsonWriter, CompactContainersInOrder) {
  Value v = Value::object();
  v["z"] = 1;
  v["a"] = Value::array({true, nullptr, "x", Value::object()});
  v["m"] = Value::array();
  EXPECT_EQ(write(v), R"({"z":1,"a":[true,null,"x",{}],"m":[]})");
}

// Code can build values deeper than any text the reader accepts; writing them must not
// depend on the stack.
TEST(JsonWriter, ValuesNestedFarPastTheReadLimit) {
  constexpr int kLevels = 200000;
  Value root = Value::array();
  Value* inner = &root;
  for (int i = 1; i < kLevels; ++i) {
    if (i % 2) {
      inner->push_back(1);
      inner->push_back(Value::object());
      inner = &inner->back();
    } else {
      inner = &((*inner)["k"] = Value::array());
    }
  }
  const std::string text = write(root);
  std::string expected;
  for (int i = 0; i + 1 < kLevels; ++i) expected += i % 2 ? "{\"k\":" : "[1,";
  expected += (kLevels - 1) % 2 ? "{}" : "[]";
  for (int i = kLevels - 2; i >= 0; --i) expected += i % 2 ? "}" : "]";
  EXPECT_EQ(text, expected);
}

TEST(JsonWriter, RepeatedKeyKeepsFirstPlaceWithLastValue) {
  const Value v = Value::parse(R"({"a":1,"b":2,"a":3})");
  EXPECT_EQ(write(v), R"({"a":3,"b":2})");
}

}  // namespace
}  // namespace gleanary::json

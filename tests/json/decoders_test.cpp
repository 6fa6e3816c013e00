/*
 * Checks how JSON values are turned into typed C++ values and how refusals are worded. The tests
 * build up in layers: the phrases describing a found value, then readers for single values, lists
 * and maps, then whole records read from text. Results are flattened to strings, so that success
 * and failure can sit in the same tables and be compared exactly. Only reading from text adds a
 * line and column to a failure, as a value already in memory has no position.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/decoders.h"
#include "json/failure.h"
#include "json/record_reader.h"

namespace gleanary::json {
namespace {

// Turns a result into its error text, or "ok" with the value where it can be printed. Lists, maps
// and optionals give a bare "ok", so their cases prove acceptance, not content. The choice is made
// at compile time because to_string would not compile for those types.
template <typename T>
std::string outcome(const Result<T>& r) {
  if (!r) return r.error();
  if constexpr (std::is_same_v<T, std::string>) return "ok " + *r;
  else if constexpr (std::is_arithmetic_v<T>) return "ok " + std::to_string(*r);
  else return "ok";
}

TEST(JsonFailureWords, NameWhatWasFound) {
  const struct {
    Value value;
    const char* words;
  } cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-5, "integer `-5`"},
      {18446744073709551615ULL, "integer `18446744073709551615`"},
      {1.0, "floating point `1.0`"},
      {1e21, "floating point `1e21`"},
      {"x", "string \"x\""},
      {"q\"b\\t\tr\rn\n", "string \"q\\\"b\\\\t\\tr\\rn\\n\""},
      {std::string("z\0", 2) + "\x1b\x7f\xC3\xA9", "string \"z\\0\\u{1b}\\u{7f}\xC3\xA9\""},
      {Value::array(), "sequence"},
      {Value::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(unexpected_words(c.value), c.words);
}

// The wording depends on the number of choices: one stands alone, two are joined with "or", three
// or more follow "one of".
TEST(JsonFailureWords, VariantLists) {
  EXPECT_EQ(unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

TEST(JsonDecoders, SingleValues) {
  // "Invalid type" means the wrong kind of value, "invalid value" an integer out of range: -1 is
  // an integer but does not fit u32. A float is refused for integers even when whole, as 1.0 is
  // for u16. In the other direction, the largest u64 is accepted as f64 and rounds up to 2^64,
  // ending in 616. A bad list or map element reports its own error, without its index or key.
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      {outcome(read_i64(Value(12.5))), "invalid type: floating point `12.5`, expected i64"},
      {outcome(read_i64(Value(-9223372036854775807LL - 1))), "ok -9223372036854775808"},
      {outcome(read_i64(Value(9223372036854775807ULL))), "ok 9223372036854775807"},
      {outcome(read_i64(Value("1"))), "invalid type: string \"1\", expected i64"},
      {outcome(read_u32(Value(-1))), "invalid value: integer `-1`, expected u32"},
      {outcome(read_u64(Value(18446744073709551615ULL))), "ok 18446744073709551615"},
      {outcome(read_u64(Value(true))), "invalid type: boolean `true`, expected u64"},
      {outcome(read_u16(Value(1.0))), "invalid type: floating point `1.0`, expected u16"},
      {outcome(read_f64(Value(18446744073709551615ULL))), "ok 18446744073709551616.000000"},
      {outcome(read_f64(Value(nullptr))), "invalid type: null, expected f64"},
      {outcome(read_bool(Value(0))), "invalid type: integer `0`, expected a boolean"},
      {outcome(read_text(Value(""))), "ok "},
      {outcome(read_text(Value::array())), "invalid type: sequence, expected a string"},
      {outcome(read_path(Value(1))), "invalid type: integer `1`, expected path string"},
      {outcome(read_optional(Value(nullptr), read_text)), "ok"},
      {outcome(read_optional(Value(3), read_text)), "invalid type: integer `3`, expected a string"},
      {outcome(read_list(Value("x"), read_text)), "invalid type: string \"x\", expected a sequence"},
      {outcome(read_list(Value::array({"a", 1}), read_text)), "invalid type: integer `1`, expected a string"},
      {outcome(read_map(Value::array(), read_value)), "invalid type: sequence, expected a map"},
      {outcome(read_map(Value{{"a", 1}}, read_u16)), "ok"},
      {outcome(read_map(Value{{"a", -1}}, read_u16)), "invalid value: integer `-1`, expected u16"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A record with a nested record, read from text: the nested value is read whole first.
struct Inner {
  std::int64_t n = 0;
  // The field is bound to r by reference, so reading the record fills r in place; the result is
  // then r or the reader's error.
  static Result<Inner> deserialize(const Value& v) {
    Inner r;
    return decoded(r, read_record(v, "Inner", {field("n", r.n)}));
  }
};

// The inner record may be null or left out, both leaving it empty. The extra member takes any JSON
// value, null included, but must be present.
struct Outer {
  std::string name;
  std::optional<Inner> inner;
  std::vector<std::uint16_t> ports;
  Value extra;
};

std::string read_outer_text(std::string_view text) {
  Outer r;
  // The order of this list matters: a record may also be written as an array, whose elements are
  // matched to the fields by position. So ["a",[7],[80],1.5] gives "ok a 7 1 1.5", where 1 is the
  // number of ports, not a port.
  auto st = read_record_text(text, "Outer",
                             {field("name", r.name), field("inner", r.inner), field("ports", r.ports),
                              field("extra", r.extra)});
  if (!st) return st.error();
  return "ok " + r.name + " " + (r.inner ? std::to_string(r.inner->n) : "-") + " " +
         std::to_string(r.ports.size()) + " " + r.extra.dump();
}

TEST(JsonRecordText, FieldKindsFromText) {
  // Columns count from 1. In the 70000 case the ports array ends at column 29, where the error is
  // placed. A map given for the name is refused at column 8, just before its brace, so the broken
  // text inside is never reached. Unknown members are skipped without converting their numbers, so
  // 1e999999999999 passes, but their syntax is still checked: the stray comma fails at column 47.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"name":"a","inner":{"n":-3},"ports":[1,2],"extra":{"b":1,"a":[]}})", R"(ok a -3 2 {"b":1,"a":[]})"},
      {R"({"name":"a","inner":null,"ports":[],"extra":null})", "ok a - 0 null"},
      {R"(["a",[7],[80],1.5])", "ok a 7 1 1.5"},
      // A failure inside a nested list or record is placed after the nested value.
      {R"({"name":"a","ports":[1,70000],"extra":1})", "invalid value: integer `70000`, expected u16 at line 1 column 29"},
      {R"({"name":"a","inner":{"n":1.0},"ports":[],"extra":1})",
       "invalid type: floating point `1.0`, expected i64 at line 1 column 29"},
      {R"({"name":{"x":[}},"ports":[],"extra":1})", "invalid type: map, expected a string at line 1 column 8"},
      {R"({"name":"a","ports":[]})", "missing field `extra` at line 1 column 23"},
      {R"({"name":"a","ports":[],"extra":1,"unknown":[[[[{"a":1e999999999999}]]]]})",
       "ok a - 0 1"},
      {R"({"name":"a","ports":[],"extra":1,"unknown":[1,]})", "expected value at line 1 column 47"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outer_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace gleanary::json

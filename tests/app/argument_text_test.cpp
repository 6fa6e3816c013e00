/*
 * Checks how command messages and argument texts are parsed when parts of them nest very deeply.
 * One test renders each parsed message as a short line and compares it with a table; the other
 * takes arguments one by one as a command would. Together they show that a too-deep argument
 * spoils neither its neighbours nor the message, and is refused only when taken.
 */
#include "app/argument_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/arguments.h"
#include "json/writer.h"

namespace gleanary::app {
namespace {

// Arrays inside arrays, `levels` deep: nested(3) is "[[[]]]".
std::string nested(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// The message as dispatch sees it: the name, then the arguments with each too-deep one shown
// as "<deep>".
std::string shown(std::string_view text) {
  // A refused message becomes the bare word "invalid". Otherwise the key appears only if there is
  // one, and arguments that are not an object are written whole.
  auto message = parse_command_message(text);
  if (!message) return "invalid";
  std::string out = message->name + (message->key ? " key=" + *message->key : "") + " ";
  if (!message->args) return out + "no args";
  if (!message->args->is_object()) return out + json::write(*message->args);
  for (const auto& [key, value] : message->args->items()) {
    out += key + "=" + (is_too_deep(value) ? "<deep>" : json::write(value)) + " ";
  }
  return out;
}

// The second case mixes several rules: `args` may precede `cmd`, the last duplicate wins (a is 3,
// not 1), and an unknown key is skipped however deep it is. Depth does not excuse bad syntax:
// nested(100000) without its first bracket is unbalanced and makes the message invalid.
TEST(ArgumentText, EachArgumentNestsUpToTheLimitOnItsOwn) {
  const std::string full = nested(json::kMaxNesting);
  const std::string over = nested(json::kMaxNesting + 1);
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"cmd":"greet","args":{"name":"x"}})", R"(greet name="x" )"},
      {R"( {"args":{"a":1,"b":2,"a":3},"cmd":"greet","extra":)" + nested(100000) + "} ",
       "greet a=3 b=2 "},
      {R"({"cmd":"store","args":{"data":)" + full + "}}", "store data=" + full + " "},
      {R"({"cmd":"store","args":{"data":)" + over + R"(,"runId":"r"}})",
       R"(store data=<deep> runId="r" )"},
      {R"({"cmd":"store","args":{"data":)" + nested(100000) + "}}", "store data=<deep> "},
      {R"({"cmd":"store","args":[1]})", "store [1]"},
      {R"({"cmd":"store"})", "store no args"},
      {R"({"key":"k1","cmd":"store","key":"k2"})", "store key=k2 no args"},
      {R"({"key":1,"cmd":"store","args":{}})", "store "},
      // Whatever is not a well-formed message with a command name stays refused.
      {R"({"cmd":"store","args":)" + over + "}", "invalid"},
      {R"({"cmd":"store","args":{"data":)" + nested(100000).substr(1) + "}}", "invalid"},
      {R"({"cmd":)" + over + "}", "invalid"},
      {R"({"cmd":1,"args":{}})", "invalid"},
      {R"({"args":{}})", "invalid"},
      {R"({"cmd":"greet"} x)", "invalid"},
      {R"(["greet"])", "invalid"},
  };
  // Some texts are 200000 characters long, so a failure prints only the first 60.
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.expected) << c.text.substr(0, 60);
}

// Only the command that takes a too-deep argument refuses it; unused keys stay ignored.
TEST(ArgumentText, ACommandRefusesADeepArgumentWhenItTakesIt) {
  // The parse succeeds although `data` is 30000 levels deep; the refusal is left to whoever takes
  // that key.
  auto args = parse_arguments(R"({"runId":"r","data":)" + nested(30000) + "}");
  ASSERT_TRUE(args) << args.error();
  std::optional<json::Value> body(std::move(*args));
  CommandArgs taken("store_run_scraped_data", body);
  EXPECT_EQ(*taken.take<std::string>("runId"), "r");
  auto data = taken.take<json::Value>("data");
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error(),
            "invalid args `data` for command `store_run_scraped_data`: recursion limit exceeded");
  // An optional argument that is too deep is an error too, not an absent one.
  auto optional = taken.take_optional<std::string>("data");
  ASSERT_FALSE(optional);
  EXPECT_EQ(optional.error(), data.error());
  EXPECT_EQ(*find_too_deep(*body), "data");

  // Text after the value is refused, while blanks around it and a body that is not an object are
  // accepted.
  EXPECT_FALSE(parse_arguments("{} x"));
  EXPECT_EQ(json::write(*parse_arguments(" [1] ")), "[1]");
}

}  // namespace
}  // namespace gleanary::app

/*
 * Reads an argument object or a whole page message in one pass over the text, with one parser
 * whose cursor every function here moves forward. read_members walks an object and leaves each
 * value to its callback; read_arguments builds the arguments that way, and parse_command_message
 * calls it in the middle of its own walk when it meets `args`.
 */
#include "app/argument_text.h"

namespace gleanary::app {
namespace {

// Reads the members of an object whose opening brace is next, handing each key to
// `read_member` with the cursor after its colon.
template <typename ReadMember>
Status read_members(json::TextParser& parser, ReadMember read_member) {
  // The callback must consume exactly one whole value, since the next round expects a comma or the
  // closing brace at the cursor.
  parser.eat();
  for (bool first = true;; first = false) {
    auto c = parser.next_element('}', first);
    if (!c) return std::move(c).take_error();
    if (!*c) break;
    auto key = parser.parse_key(**c);
    if (!key) return std::move(key).take_error();
    if (auto colon = parser.parse_colon(); !colon) return colon;
    if (auto read = read_member(std::move(*key)); !read) return read;
  }
  return parser.end_map();
}

}  // namespace

bool is_too_deep(const json::Value& value) { return value.is_discarded(); }

// Looks at direct members only, because read_arguments places the marker nowhere deeper. The
// pointer refers to a key inside `args` and lasts no longer than it.
const std::string* find_too_deep(const json::Value& args) {
  if (!args.is_object()) return nullptr;
  for (const auto& [key, value] : args.get_ref<const json::Value::object_t&>()) {
    if (is_too_deep(value)) return &key;
  }
  return nullptr;
}

Result<json::Value> read_arguments(json::TextParser& parser) {
  if (parser.skip_whitespace() != '{') return parser.parse_value();
  json::Value args = json::Value::object();
  auto read = read_members(parser, [&](std::string key) -> Status {
    // Two layers of result: an error is malformed text and ends the reading, while an empty
    // optional is a well-formed value that nests too deep and was stepped over.
    auto value = parser.parse_value_within_limit();
    if (!value) return std::move(value).take_error();
    // A repeated key keeps its first place and takes the last value, as parse_text does.
    args[key] = *value ? std::move(**value) : json::Value(json::Value::value_t::discarded);
    return {};
  });
  if (!read) return std::move(read).take_error();
  return args;
}

Result<json::Value> parse_arguments(std::string_view text) {
  json::TextParser parser(text);
  auto args = read_arguments(parser);
  if (!args) return args;
  if (auto st = parser.end(); !st) return std::move(st).take_error();
  return args;
}

Result<CommandMessage> parse_command_message(std::string_view text) {
  json::TextParser parser(text);
  if (parser.skip_whitespace() != '{') return make_error("a message is a JSON object");
  CommandMessage message;
  std::optional<std::string> name;
  auto read = read_members(parser, [&](std::string key) -> Status {
    if (key == "args") {
      // An explicit null here still fills message.args, with a JSON null; only a message without
      // the member leaves it empty.
      auto args = read_arguments(parser);
      if (!args) return std::move(args).take_error();
      message.args = std::move(*args);
      return {};
    }
    if (key != "cmd" && key != "key") return parser.ignore_value();
    auto value = parser.parse_value_within_limit();
    if (!value) return std::move(value).take_error();
    std::optional<std::string>& text = key == "cmd" ? name : message.key;
    // Cleared first so that the last duplicate decides: "cmd":"greet" followed by "cmd":5 leaves
    // no name.
    text.reset();
    if (*value && (*value)->is_string()) text = (*value)->get<std::string>();
    return {};
  });
  if (!read) return std::move(read).take_error();
  if (auto st = parser.end(); !st) return std::move(st).take_error();
  if (!name) return make_error("a message names its command in a text `cmd`");
  message.name = std::move(*name);
  return message;
}

}  // namespace gleanary::app

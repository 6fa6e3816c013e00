#pragma once
// Command arguments read from JSON text: the page's messages and the harness's lines. Each
// argument of the argument object nests up to json::kMaxNesting levels on its own; one nested
// deeper is not built but held as a marker, so the command refuses it under its key when it
// takes that argument (see CommandArgs) and ignores it otherwise, like any unused key.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/text_parser.h"
#include "json/value.h"

namespace gleanary::app {

// The failure text of an argument nested too deep.
inline constexpr std::string_view kTooDeepText = "recursion limit exceeded";

// Whether `value` is the marker of an argument nested too deep (a parsed value never is).
bool is_too_deep(const json::Value& value);

// The first argument of `args` held as nested too deep, or nullptr.
const std::string* find_too_deep(const json::Value& args);

// The argument value at the parser's cursor: an object member by member as above; any other
// value as one value under the usual limit.
Result<json::Value> read_arguments(json::TextParser& parser);

// A text holding only the argument value.
Result<json::Value> parse_arguments(std::string_view text);

// A page message {"cmd": name, "args": {...}, "key": text}; other members are skipped. `args`
// is nullopt when the message has none, `key` when it has no text there.
struct CommandMessage {
  std::string name;
  std::optional<json::Value> args;
  std::optional<std::string> key;
};
Result<CommandMessage> parse_command_message(std::string_view text);

}  // namespace gleanary::app

/*
 * Turns one line of script text into a blank, pause or dispatch value, or an error. parse_line
 * trims the line and settles the "&" and wait forms first; then take_name cuts off the command
 * name, and what remains is read as JSON arguments. The helpers work on views into the caller's
 * text, while the result keeps its own copies.
 */
#include "invoke/script.h"

#include <charconv>

#include "app/argument_text.h"
#include "json/text_parser.h"

namespace gleanary::invoke {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

Result<json::Value> read_failure(Result<json::Value> read, const char* what) {
  if (read) return read;
  return make_error(std::string("cannot read the ") + what + ": " + read.error());
}

Result<ScriptLine> parse_pause(std::string_view amount) {
  if (amount == "replies") return ScriptLine(PauseLine{std::chrono::milliseconds(0), true});
  long long ms = 0;
  auto [end, ec] = std::from_chars(amount.data(), amount.data() + amount.size(), ms);
  // from_chars stops at the first character it cannot use, so "5s" yields 5 but leaves end short
  // and is refused; "-5" is read whole and fails the sign check.
  if (ec != std::errc() || end != amount.data() + amount.size() || ms < 0) {
    return make_error("wait needs a whole number of milliseconds or \"replies\"");
  }
  return ScriptLine(PauseLine{std::chrono::milliseconds(ms)});
}

// Splits the command name off `rest`; a name in double quotes is read as a JSON string.
Result<std::string_view> take_name(std::string_view& rest, std::string& name) {
  // front() needs a non-empty rest, which parse_line ensures before the call.
  if (rest.front() != '"') {
    auto end = rest.find_first_of(" \t");
    std::string_view shown = rest.substr(0, end);
    name = std::string(shown);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return shown;
  }
  // Starts past the opening quote and steps over a backslash together with the character after it,
  // so in "a\"b" the middle quote does not close the name.
  std::size_t i = 1;
  while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
  if (i >= rest.size()) return make_error("the quoted command name has no closing quote");
  std::string_view shown = rest.substr(0, i + 1);
  auto parsed = read_failure(json::parse_text(shown), "command name");
  if (!parsed) return std::move(parsed).take_error();
  name = parsed->get<std::string>();
  rest = rest.substr(i + 1);
  return shown;
}

}  // namespace

Result<ScriptLine> parse_line(std::string_view line) {
  std::string_view rest = trim(line);
  if (rest.empty()) return ScriptLine(BlankLine{});

  DispatchLine dispatch;
  if (rest.front() == '&') {
    dispatch.wait_for_reply = false;
    // The wait form is not looked for after "&", so "& wait 5" is read as a command named wait.
    rest = trim(rest.substr(1));
    if (rest.empty()) return make_error("& needs a command");
  } else if (rest.substr(0, 4) == "wait" && (rest.size() == 4 || is_blank(rest[4]))) {
    return parse_pause(trim(rest.substr(4)));
  }

  auto shown = take_name(rest, dispatch.name);
  if (!shown) return std::move(shown).take_error();
  dispatch.shown_name = std::string(*shown);

  rest = trim(rest);
  if (rest.empty()) {
    dispatch.args = json::Value::object();
  } else {
    // Read as the window reads a message's arguments, so deep ones are refused alike.
    auto args = read_failure(app::parse_arguments(rest), "arguments");
    if (!args) return std::move(args).take_error();
    dispatch.args = std::move(*args);
  }
  return ScriptLine(std::move(dispatch));
}

}  // namespace gleanary::invoke

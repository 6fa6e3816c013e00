#pragma once
// One input line of the harness:
//   COMMAND JSON      dispatch and wait for the reply (JSON optional, `{}` when left out)
//   & COMMAND JSON    dispatch without waiting
//   wait MS           pause for MS milliseconds
//   wait replies      pause until every request sent so far has been answered
// COMMAND may be written as a JSON string ("greet ") to carry blanks or other odd bytes.
#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::invoke {

struct DispatchLine {
  std::string name;        // the command name as dispatched
  std::string shown_name;  // as written in the line, for the reply line
  json::Value args;
  bool wait_for_reply = true;
};

struct PauseLine {
  std::chrono::milliseconds pause{0};
  bool until_answered = false;  // instead of `pause`
};

struct BlankLine {};

using ScriptLine = std::variant<BlankLine, DispatchLine, PauseLine>;

// The error is a diagnostic for the person who wrote the script.
Result<ScriptLine> parse_line(std::string_view line);

}  // namespace gleanary::invoke

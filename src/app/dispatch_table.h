#pragma once
// The 45 commands the page may call: name, where they are answered and the step that decodes
// their page arguments in order and runs the handler.
#include <span>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/dispatch.h"
#include "common/result.h"

namespace gleanary::app {

enum class CommandMode {
  kSync,   // answered inside the dispatch, on the calling thread
  kAsync,  // answered by a task of its own on the runtime
};

// Decodes the page arguments in table order (the first failure is the answer), runs the
// handler and gives its result as compact JSON text or its error text.
using CommandRun = Result<std::string> (*)(const AppState& state, const CommandArgs& args);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  CommandRun run;
};

std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte, or nullptr. Names are 5 to 34 bytes.
const CommandEntry* find_command(std::string_view name);

}  // namespace gleanary::app

#pragma once
// The 45 commands the page may call: name, where they are answered and the step that decodes
// their page arguments in order and runs the handler.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/dispatch.h"
#include "common/result.h"

namespace gleanary::app {

enum class CommandMode {
  kSync,   // answered inside the dispatch, on the calling thread
  kAsync,  // answered by a task of its own on the runtime's command workers
  kRun,    // admitted inside the dispatch, then answered by a task on the run workers
};

// Decodes the page arguments in table order (the first failure is the answer), runs the
// handler and gives its result as compact JSON text or its error text.
using CommandRun = Result<std::string> (*)(const AppState& state, const CommandArgs& args);

// A run's work once it has a worker.
using CommandJob = std::function<Result<std::string>()>;
// Decodes a run's arguments and registers the run, so that it can be cancelled while it waits
// for a worker; a failure is the answer.
using CommandAdmit = Result<CommandJob> (*)(const AppState& state, const CommandArgs& args);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  CommandRun run = nullptr;       // kSync, kAsync
  CommandAdmit admit = nullptr;   // kRun
};

std::span<const CommandEntry> command_table();

// The entry whose name equals `name` byte for byte, or nullptr. Names are 5 to 34 bytes.
const CommandEntry* find_command(std::string_view name);

}  // namespace gleanary::app

#pragma once
// Turns the process into the running application: log file, executor, database, shell with
// its plugins, shared state, command handler and window hook, the application context, then
// the window and its event loop.
#include <span>

namespace gleanary::shell {

// Does not return while the application runs; returns the exit status of a normal end.
int run(std::span<char*> args);

}  // namespace gleanary::shell

#pragma once
// Child processes the tests start themselves: argv only, never a shell.
#include <sys/types.h>

#include <string>
#include <vector>

namespace gleanary::testing {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  std::vector<std::string> env;   // empty: this process's environment
  int fd3 = -1;                   // handed to the child as descriptor 3
  bool own_group = false;         // a process group of its own, ended as a whole
  std::string stdout_path;        // empty: /dev/null
  std::string stderr_path;
};

// The child's pid, or -1 when it could not be started.
pid_t spawn_process(const SpawnOptions& options);
// SIGKILL to the child (and its group when it has one), then reaps it.
void end_process(pid_t pid, bool group);
// No such process any more (a zombie is still there).
bool process_gone(pid_t pid);

bool on_path(const std::string& program);
// This process's environment without any display, plus `extra` when not empty.
std::vector<std::string> environment_with(const std::string& extra);

}  // namespace gleanary::testing

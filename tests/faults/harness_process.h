#pragma once
// The headless harness as a live child process: lines are written to its standard input while
// it runs and its output lines are read as they come, so a test can kill it (or a process
// below it) at a chosen moment.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace gleanary::faults {

class HarnessProcess {
 public:
  // Starts build/gleanary-invoke reading its standard input, in the current HOME; behind
  // `wrapper` when given, a command that ends by running the command line after it.
  explicit HarnessProcess(const std::vector<std::string>& wrapper = {});
  ~HarnessProcess();  // SIGKILL and reap when still running
  HarnessProcess(const HarnessProcess&) = delete;
  HarnessProcess& operator=(const HarnessProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send(const std::string& line);
  // Closes its standard input: the harness answers what is pending and exits.
  void close_input();
  // The next output line that starts with `prefix`, skipping others (kept in seen()); none
  // when the harness ends or the deadline passes first.
  std::optional<std::string> wait_for_line(const std::string& prefix,
                                           std::chrono::milliseconds limit);
  void kill_now();
  // Waits for the exit; the wait status, or none after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);

  const std::vector<std::string>& seen() const { return seen_; }

 private:
  std::optional<std::string> next_line(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  // The ChromeDriver and browsers it starts go with it when the test process dies.
  testing::SessionReaper session_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  std::string buffer_;
  std::vector<std::string> seen_;
};

}  // namespace gleanary::faults

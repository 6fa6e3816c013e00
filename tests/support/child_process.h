#pragma once
// Child processes the tests start themselves: argv only, never a shell. Every child dies with
// the test process, however the test process dies (even by SIGKILL); what a child starts in
// turn is tied to the test by a SessionReaper on the child's own session.
#include <sys/types.h>

#include <chrono>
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
  bool own_session = false;       // a session of its own (and so a group): see SessionReaper
  int stdin_fd = -1;              // else /dev/null
  int stdout_fd = -1;             // else stdout_path
};

// The child's pid, or -1 when it could not be started. The child gets SIGKILL when the thread
// that started it ends, so start children from the test's own thread.
pid_t spawn_process(const SpawnOptions& options);
// SIGKILL to the child (and its group when it has one), then reaps it.
void end_process(pid_t pid, bool group);
// No such process any more (a zombie is still there).
bool process_gone(pid_t pid);

// Ends every process of a session when the test process dies, however it dies, or when the
// reaper is ended or destroyed, whichever comes first. A watcher process of its own waits for
// that: it holds the read end of a pipe whose write end only the test process holds.
class SessionReaper {
 public:
  SessionReaper() = default;
  explicit SessionReaper(pid_t session);
  ~SessionReaper() { end(); }
  SessionReaper(SessionReaper&& other) noexcept;
  SessionReaper& operator=(SessionReaper&& other) noexcept;
  SessionReaper(const SessionReaper&) = delete;
  SessionReaper& operator=(const SessionReaper&) = delete;

  bool watching() const { return watcher_ > 0; }
  // Ends the session now and waits (10 s at most) until nothing of it runs.
  void end();
  // Stops watching and ends nothing: what the session still runs is left for the test to see.
  void release();

 private:
  pid_t watcher_ = -1;
  int lifeline_ = -1;  // the write end
};

struct Finished {
  bool started = false;
  bool timed_out = false;  // then killed, with its whole session
  int wait_status = 0;
};

// Runs a child in a session of its own to its end, tied to the test process while it runs.
// What it leaves running after ending on its own is left for the test to see.
Finished run_to_end(SpawnOptions options, std::chrono::milliseconds limit);

bool on_path(const std::string& program);
// This process's environment without any display, plus `extra` when not empty.
std::vector<std::string> environment_with(const std::string& extra);

}  // namespace gleanary::testing

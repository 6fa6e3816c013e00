#pragma once
// Child processes without a shell: argv only, stdio to /dev/null unless read, and no other
// descriptor of ours leaks into the child (the database and log stay private).
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace gleanary::platform {

// How a child ended: by exit(code) or by a signal.
struct ExitStatus {
  bool by_signal = false;
  int code = 0;    // exit code when !by_signal
  int signal = 0;  // signal number when by_signal

  bool success() const { return !by_signal && code == 0; }
};

// "exit code: 1", or "signal: 9 (SIGKILL)" for a child ended by a signal.
std::string describe(const ExitStatus& status);

// A started child. Dropping it never ends the process; whoever holds it decides.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : pid_(pid) {}
  // The reaped status moves along: its pid is no longer ours to wait for.
  Child(Child&& other) noexcept : pid_(other.pid_), reaped_(std::move(other.reaped_)) {
    other.pid_ = -1;
    other.reaped_.reset();
  }
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }

  // One poll without waiting: the status when it has ended (and is then reaped), none when
  // it is still running.
  Result<std::optional<ExitStatus>> try_wait();
  // SIGKILL; a child that has already ended counts as killed.
  Status kill();
  // SIGKILL to the process group the child leads (see spawn_group), reaped leader or not:
  // whatever it started in its group ends with it. An empty group counts as killed.
  Status kill_group();
  // Waits for the end without a time limit and reaps it.
  Result<ExitStatus> wait();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> reaped_;
};

// Starts `program` with `args` (argv[1..]) in the current directory and environment;
// stdin, stdout and stderr go to /dev/null.
Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args);

// As spawn, with the child leading a new process group, so that what it starts (a driver's
// browsers) can be ended with it even after it has died. Bound to our life, however we end
// (kill -9 included): the kernel kills the child when we die (its parent-death signal, set
// from a thread that lives as long as we do), and a small guard process kills the whole group
// then. Should the guard die with us or before us, the child still dies; what it started must
// then follow it on its own.
Result<Child> spawn_group(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts `argv[0]` (a path, or a name searched on PATH) with the rest of `argv` and does not
// wait: the child is reaped in the background so it never lingers as a zombie. The error is
// the operating system's text ("No such file or directory").
Result<pid_t> spawn_detached(const std::vector<std::string>& argv);

struct Captured {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Output beyond this is no answer we could use (version texts are a line).
inline constexpr std::size_t kCaptureLimit = 1u << 20;

// Runs to the end and collects stdout and stderr in full. A child still running at `limit`
// is killed and reaped, and the call fails with "timed out after {} seconds"; one that writes
// more than `max_output` bytes to either stream is killed and reaped, and the call fails with
// "output larger than {} bytes".
Result<Captured> run_capture(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             std::chrono::milliseconds limit,
                             std::size_t max_output = kCaptureLimit);

}  // namespace gleanary::platform

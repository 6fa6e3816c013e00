#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <fmt/format.h>

#include "platform/path_search.h"

extern char** environ;

namespace gleanary::platform {
namespace {

std::string os_error(int err) { return strerror(err); }

ExitStatus decode(int wstatus) {
  ExitStatus s;
  if (WIFSIGNALED(wstatus)) {
    s.by_signal = true;
    s.signal = WTERMSIG(wstatus);
  } else {
    s.code = WEXITSTATUS(wstatus);
  }
  return s;
}

// A close-on-exec pipe whose ends are never descriptors 0 to 2. A process started with those
// closed gets them back from pipe(): a child's stdio set-up would then replace a pipe end
// with /dev/null, and an exec error written to it would be lost, reading as success.
Status open_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(os_error(errno));
  for (int end = 0; end < 2; ++end) {
    if (fds[end] > 2) continue;
    const int moved = ::fcntl(fds[end], F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    ::close(fds[end]);
    fds[end] = moved;
    if (moved < 0) {
      if (fds[1 - end] >= 0) ::close(fds[1 - end]);
      return make_error(os_error(err));
    }
  }
  return {};
}

// Owns the spawn attribute objects so every exit path destroys them.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

struct SpawnOptions {
  int stdout_fd = -1;  // the write end of a pipe, or -1 for /dev/null
  int stderr_fd = -1;
  // A guard: a session of its own (no signal meant for our group or terminal reaches it),
  // every signal it can block blocked, and `pass_fd` as its descriptor 3.
  bool guard = false;
  int pass_fd = -1;
};

// The program followed by its arguments, as the exec calls take them.
class ArgumentVector {
 public:
  ArgumentVector(const std::filesystem::path& program, const std::vector<std::string>& args) {
    text_.reserve(args.size() + 1);
    text_.push_back(program.string());
    text_.insert(text_.end(), args.begin(), args.end());
    for (auto& a : text_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;
  char* const* pointers() { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

Result<pid_t> spawn_raw(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const SpawnOptions& options = {}) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, options.stdout_fd, 1);
  else posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  if (options.stderr_fd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, options.stderr_fd, 2);
  else posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  int first_closed = 3;
  if (options.pass_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, options.pass_fd, 3);
    first_closed = 4;
  }
  // Whatever another thread opened without O_CLOEXEC must not reach the child either.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_closed);

  // Signals we ignore or block (SIGPIPE for sockets) must not follow the child.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, options.guard ? &all : &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.guard) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attr, flags);

  ArgumentVector argv(program, args);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.pointers(), environ);
  if (rc != 0) return make_error(os_error(rc));
  return pid;
}

// The child's side of spawn_bound, between fork and exec: system calls only, nothing that
// allocates or locks (another thread may have held a lock at the fork).
[[noreturn]] void exec_bound_child(const char* program, char* const argv[], pid_t parent,
                                   int report_fd) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // We may have died before the line above: then nobody would send the signal.
  if (::getppid() != parent) _exit(127);
  // Every signal is still blocked from before the fork; unblocked once none has a handler.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &fallback, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null_fd, fd);
  // Everything else of ours is closed; the report pipe closes itself on a successful exec.
  if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(report_fd) + 1, ~0u, 0);
  ::execve(program, argv, environ);
  const int err = errno;
  (void)!::write(report_fd, &err, sizeof err);
  _exit(127);
}

// Forks and execs `program` leading a new process group, with SIGKILL as its parent-death
// signal. The child's error when exec fails, read back through a close-on-exec pipe.
Result<pid_t> fork_bound(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ArgumentVector argv(program, args);

  int report[2];
  if (auto opened = open_pipe(report); !opened) return std::move(opened).take_error();
  const pid_t parent = ::getpid();
  // No handler of ours may run in the child before it has put every signal back to its
  // default: it would act on the parent's state from a copy of it.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) exec_bound_child(program.c_str(), argv.pointers(), parent, report[1]);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return make_error(os_error(fork_error));
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return make_error(os_error(exec_error));
  }
  return pid;
}

// The kernel sends a parent-death signal when the *thread* that forked the child ends, not
// the process. Children bound to our life are therefore all forked on this one thread, which
// is never ended: a worker or test thread that asks for one may end whenever it likes.
class LifelongSpawner {
 public:
  static LifelongSpawner& instance() {
    // Never destroyed: the thread must outlive every static destructor that could ask.
    static auto* spawner = new LifelongSpawner();
    return *spawner;
  }

  Result<pid_t> run(std::function<Result<pid_t>()> job) {
    std::packaged_task<Result<pid_t>()> task(std::move(job));
    auto answer = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return answer.get();
  }

 private:
  LifelongSpawner() { std::thread([this] { loop(); }).detach(); }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Result<pid_t>()>> queue_;
};

int waitpid_retry(pid_t pid, int* wstatus, int flags) {
  for (;;) {
    pid_t r = waitpid(pid, wstatus, flags);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Appends what is readable now, stopping once `into` holds more than `max` bytes (a fast
// writer would otherwise keep us here); false at end of file or on error.
bool drain(int fd, std::string& into, std::size_t max) {
  char buf[8192];
  while (into.size() <= max) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
  return true;
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() { close_both(); }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  void close_both() {
    close_write();
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  Status open() {
    int fds[2];
    if (auto opened = open_pipe(fds); !opened) return opened;
    read_end = fds[0];
    write_end = fds[1];
    fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);
    return {};
  }
};

// A bare name is looked up on PATH; anything with a slash is taken as it is.
Result<std::filesystem::path> program_path(const std::string& name) {
  if (name.empty()) return make_error(os_error(ENOENT));
  if (name.find('/') != std::string::npos) return std::filesystem::path(name);
  auto found = find_on_path(name);
  if (!found) return make_error(os_error(ENOENT));
  return *found;
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int wstatus = 0;
    (void)waitpid_retry(pid, &wstatus, 0);
  }).detach();
}

std::string timed_out(std::chrono::milliseconds limit) {
  return fmt::format("timed out after {} seconds", static_cast<double>(limit.count()) / 1000.0);
}

// A pipe nobody writes to, made once and held open until we end: its read end sees end of
// file exactly when this process is gone, whether it exited or was killed.
int lifeline_read_end() {
  static const int read_end = [] {
    int fds[2];
    if (!open_pipe(fds)) return -1;
    return fds[0];  // the write end stays open, unused, for the rest of our life
  }();
  return read_end;
}

std::optional<std::filesystem::path> group_guard_program() {
  std::error_code ec;
  auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "gleanary-group-guard";
  if (!ec && ::access(beside.c_str(), X_OK) == 0) return beside;
#ifdef GLEANARY_GROUP_GUARD
  if (::access(GLEANARY_GROUP_GUARD, X_OK) == 0) return std::filesystem::path(GLEANARY_GROUP_GUARD);
#endif
  return std::nullopt;
}

// Starts the guard that kills `group` when we die. Without it the group still works; it
// only outlives a killed app, so a guard that cannot start fails nothing.
void guard_group(pid_t group) {
  auto program = group_guard_program();
  const int lifeline = lifeline_read_end();
  if (!program || lifeline < 0) return;
  SpawnOptions options;
  options.guard = true;
  options.pass_fd = lifeline;
  auto guard = spawn_raw(*program, {std::to_string(group)}, options);
  if (guard) reap_in_background(*guard);
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.by_signal) {
    const char* name = sigabbrev_np(status.signal);
    if (name) return fmt::format("signal: {} (SIG{})", status.signal, name);
    return fmt::format("signal: {}", status.signal);
  }
  auto code = static_cast<uint32_t>(status.code);
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", status.code);
}

Child& Child::operator=(Child&& other) noexcept {
  pid_ = other.pid_;
  reaped_ = other.reaped_;
  other.pid_ = -1;
  other.reaped_.reset();
  return *this;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  if (reaped_) return std::optional<ExitStatus>(*reaped_);
  int wstatus = 0;
  pid_t r = waitpid_retry(pid_, &wstatus, WNOHANG);
  if (r < 0) return make_error(os_error(errno));
  if (r == 0) return std::optional<ExitStatus>();
  reaped_ = decode(wstatus);
  return std::optional<ExitStatus>(*reaped_);
}

Status Child::kill() {
  if (reaped_) return {};
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return make_error(os_error(errno));
  return {};
}

Status Child::kill_group() {
  if (pid_ <= 0) return {};
  if (::kill(-pid_, SIGKILL) != 0 && errno != ESRCH) return make_error(os_error(errno));
  return {};
}

Result<ExitStatus> Child::wait() {
  if (reaped_) return *reaped_;
  int wstatus = 0;
  if (waitpid_retry(pid_, &wstatus, 0) < 0) return make_error(os_error(errno));
  reaped_ = decode(wstatus);
  return *reaped_;
}

Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto pid = spawn_raw(program, args);
  if (!pid) return std::move(pid).take_error();
  return Child(*pid);
}

Result<Child> spawn_group(const std::filesystem::path& program,
                          const std::vector<std::string>& args) {
  auto pid = LifelongSpawner::instance().run([&] { return fork_bound(program, args); });
  if (!pid) return std::move(pid).take_error();
  guard_group(*pid);
  return Child(*pid);
}

Result<pid_t> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return make_error(os_error(EINVAL));
  auto program = program_path(argv.front());
  if (!program) return std::move(program).take_error();
  auto pid = spawn_raw(*program, {argv.begin() + 1, argv.end()});
  if (!pid) return pid;
  reap_in_background(*pid);
  return pid;
}

Result<Captured> run_capture(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             std::chrono::milliseconds limit, std::size_t max_output) {
  Pipe out, err;
  if (auto s = out.open(); !s) return std::move(s).take_error();
  if (auto s = err.open(); !s) return std::move(s).take_error();
  SpawnOptions options;
  options.stdout_fd = out.write_end;
  options.stderr_fd = err.write_end;
  auto pid = spawn_raw(program, args, options);
  if (!pid) return std::move(pid).take_error();
  out.close_write();
  err.close_write();
  Child child(*pid);

  Captured captured;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      (void)child.kill();
      (void)child.wait();
      return make_error(timed_out(limit));
    }
    pollfd fds[2] = {{out_open ? out.read_end : -1, POLLIN, 0},
                     {err_open ? err.read_end : -1, POLLIN, 0}};
    int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) {
      int e = errno;
      (void)child.kill();
      (void)child.wait();
      return make_error(os_error(e));
    }
    if (n <= 0) continue;
    if (out_open && fds[0].revents) out_open = drain(out.read_end, captured.out, max_output);
    if (err_open && fds[1].revents) err_open = drain(err.read_end, captured.err, max_output);
    if (captured.out.size() > max_output || captured.err.size() > max_output) {
      (void)child.kill();
      (void)child.wait();
      return make_error(fmt::format("output larger than {} bytes", max_output));
    }
  }
  // Both pipes closed: the child has ended or closed its output; wait for the rest of the
  // limit before ending it.
  for (;;) {
    auto polled = child.try_wait();
    if (!polled) return std::move(polled).take_error();
    if (*polled) {
      captured.status = **polled;
      return captured;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)child.kill();
      (void)child.wait();
      return make_error(timed_out(limit));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace gleanary::platform

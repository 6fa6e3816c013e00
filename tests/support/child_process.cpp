#include "support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/path_search.h"

extern char** environ;

namespace gleanary::testing {

namespace {

// Looked up before the fork: after it the child may only make async-signal-safe calls.
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  auto found = platform::find_on_path(name);
  return found ? found->string() : std::string();
}

// Everything the child needs, made before the fork.
struct ChildPlan {
  const char* path;
  char** argv;
  char** envp;
  const char* out;
  const char* err;
  int in_fd;
  int out_fd;
  int fd3;
  bool own_group;
  bool own_session;
  pid_t parent;
};

// What follows runs in a forked child: async-signal-safe calls only.

[[noreturn]] void fail_child(int report) {
  const int e = errno;
  (void)!write(report, &e, sizeof e);
  _exit(127);
}

bool dup_at(int target, int fd) { return fd == target ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, target) == target; }

bool open_at(int target, const char* path, int flags) {
  const int fd = open(path, flags, 0644);
  if (fd < 0) return false;
  if (fd == target) return true;
  const bool moved = dup2(fd, target) == target;
  close(fd);
  return moved;
}

[[noreturn]] void run_child(const ChildPlan& plan, int report_fd) {
  // Out of the way of descriptor 3, which the child may be handed.
  const int report = fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
  if (report < 0) _exit(127);
  if (plan.own_session ? setsid() < 0 : plan.own_group && setpgid(0, 0) != 0) fail_child(report);
  // Dies with the test process; the test process may already be gone by now.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(report);
  if (getppid() != plan.parent) _exit(127);
  // The standard descriptors first: a descriptor handed in may itself be number 3.
  const bool in = plan.in_fd >= 0 ? dup_at(0, plan.in_fd) : open_at(0, "/dev/null", O_RDONLY);
  const bool out = plan.out_fd >= 0 ? dup_at(1, plan.out_fd) : open_at(1, plan.out, O_WRONLY | O_CREAT | O_TRUNC);
  if (!in || !out || !open_at(2, plan.err, O_WRONLY | O_CREAT | O_TRUNC)) fail_child(report);
  if (plan.fd3 >= 0 && !dup_at(3, plan.fd3)) fail_child(report);
  execve(plan.path, plan.argv, plan.envp);
  fail_child(report);
}

pid_t parse_pid(const char* text) {
  pid_t pid = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return -1;
    pid = pid * 10 + (*text - '0');
  }
  return pid;
}

// The session of a live process from /proc/<pid>/stat; -1 when gone or a zombie.
pid_t live_session(const char* pid_text) {
  char path[64] = "/proc/";
  std::size_t at = 6;
  for (const char* c = pid_text; *c && at < 40; ++c) path[at++] = *c;
  for (const char* c = "/stat"; *c; ++c) path[at++] = *c;
  path[at] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  // "pid (comm) state ppid pgrp session ...": comm may hold anything, so from the last ')'.
  ssize_t i = n - 1;
  while (i >= 0 && text[i] != ')') --i;
  if (i < 0 || i + 2 >= n || text[i + 2] == 'Z') return -1;
  int field = 0;  // 0 state, 1 ppid, 2 pgrp, 3 session
  pid_t session = 0;
  for (i += 2; i < n; ++i) {
    if (text[i] == ' ') {
      if (++field > 3) return session;
    } else if (field == 3) {
      if (text[i] < '0' || text[i] > '9') return -1;
      session = session * 10 + (text[i] - '0');
    }
  }
  return -1;
}

// SIGKILL to every live process of `session` until none is left (10 s at most).
bool kill_session(pid_t session) {
  for (int round = 0; round < 500; ++round) {
    int found = 0;
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(dirent64) char entries[8192];
    for (long n; (n = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long offset = 0; offset < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
        offset += entry->d_reclen;
        const pid_t pid = parse_pid(entry->d_name);
        if (pid <= 0 || live_session(entry->d_name) != session) continue;
        kill(pid, SIGKILL);
        ++found;
      }
    }
    close(dir);
    if (found == 0) return true;
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

[[noreturn]] void watch_session(int lifeline, pid_t session) {
  // A group of its own: a signal to the test's group leaves the watcher to clean up after it.
  setpgid(0, 0);
  if (dup2(lifeline, 0) != 0) _exit(1);
  // Nothing else: no other watcher's lifeline, and no output the test's reader waits on.
  syscall(SYS_close_range, 1u, ~0u, 0u);
  // A byte is a release; the end of the pipe, however it came, ends the session.
  char byte;
  for (;;) {
    const ssize_t n = read(0, &byte, 1);
    if (n == 1) _exit(0);
    if (n == 0 || errno != EINTR) break;
  }
  _exit(kill_session(session) ? 0 : 1);
}

}  // namespace

bool on_path(const std::string& program) { return platform::find_on_path(program).has_value(); }

std::vector<std::string> environment_with(const std::string& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("DISPLAY=") || var.starts_with("WAYLAND_DISPLAY=")) continue;
    env.emplace_back(*e);
  }
  if (!extra.empty()) env.push_back(extra);
  return env;
}

// fork and exec rather than posix_spawn: only a forked child can ask for a signal on its
// parent's death before it runs the program.
pid_t spawn_process(const SpawnOptions& o) {
  if (o.argv.empty()) return -1;
  const std::string path = program_path(o.argv[0]);
  if (path.empty()) return -1;
  std::vector<char*> argv, envp;
  for (const auto& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : o.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const ChildPlan plan{path.c_str(),
                       argv.data(),
                       o.env.empty() ? environ : envp.data(),
                       o.stdout_path.empty() ? "/dev/null" : o.stdout_path.c_str(),
                       o.stderr_path.empty() ? "/dev/null" : o.stderr_path.c_str(),
                       o.stdin_fd,
                       o.stdout_fd,
                       o.fd3,
                       o.own_group,
                       o.own_session,
                       getpid()};
  // The child reports a failure before or at exec through this pipe; exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) run_child(plan, report[1]);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  int failure = 0;
  ssize_t n;
  do {
    n = read(report[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void end_process(pid_t pid, bool group) {
  if (pid <= 0) return;
  kill(group ? -pid : pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool process_gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

SessionReaper::SessionReaper(pid_t session) {
  int lifeline[2];
  if (session <= 0 || pipe2(lifeline, O_CLOEXEC) != 0) return;
  const pid_t watcher = fork();
  if (watcher == 0) watch_session(lifeline[0], session);
  close(lifeline[0]);
  if (watcher < 0) {
    close(lifeline[1]);
    return;
  }
  watcher_ = watcher;
  lifeline_ = lifeline[1];
}

SessionReaper::SessionReaper(SessionReaper&& other) noexcept
    : watcher_(std::exchange(other.watcher_, -1)), lifeline_(std::exchange(other.lifeline_, -1)) {}

SessionReaper& SessionReaper::operator=(SessionReaper&& other) noexcept {
  if (this != &other) {
    end();
    watcher_ = std::exchange(other.watcher_, -1);
    lifeline_ = std::exchange(other.lifeline_, -1);
  }
  return *this;
}

void SessionReaper::release() {
  if (lifeline_ >= 0) (void)!write(lifeline_, "r", 1);
  end();
}

void SessionReaper::end() {
  if (lifeline_ >= 0) close(std::exchange(lifeline_, -1));
  if (watcher_ > 0) waitpid(std::exchange(watcher_, -1), nullptr, 0);
}

Finished run_to_end(SpawnOptions options, std::chrono::milliseconds limit) {
  options.own_session = true;
  Finished finished;
  const pid_t pid = spawn_process(options);
  if (pid <= 0) return finished;
  finished.started = true;
  SessionReaper session(pid);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &finished.wait_status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      finished.timed_out = true;
      end_process(pid, true);
      session.end();
      return finished;
    }
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  session.release();
  return finished;
}

}  // namespace gleanary::testing

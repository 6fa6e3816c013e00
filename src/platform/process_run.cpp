/*
 * Starts a program directly from an argument list and leaves its exit status to a detached thread.
 * spawn_detached first turns the strings into the null-terminated array posix_spawnp needs, then
 * prepares the descriptor actions, and starts the reaper only once a pid exists. Failures come
 * back as the operating system's text.
 */
#include "platform/process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace gleanary::platform {
namespace {

std::string os_error_text(int code) { return std::generic_category().message(code); }

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Returns 0 or the error number of the first action that could not be added. The actions run in
// the child in the order added, so 0, 1 and 2 are opened before everything from 3 up is closed.
int quiet_stdio(posix_spawn_file_actions_t* actions) {
  const int modes[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (int rc = posix_spawn_file_actions_addopen(actions, fd, "/dev/null", modes[fd], 0)) {
      return rc;
    }
  }
  // Descriptors opened without close-on-exec elsewhere in the process stay out of the child.
  return posix_spawn_file_actions_addclosefrom_np(actions, 3);
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Result<pid_t> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return make_error(os_error_text(EINVAL));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from `argv`, which outlives the call.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnFileActions actions;
  if (int rc = quiet_stdio(actions.get())) return make_error(os_error_text(rc));

  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno.
  if (int rc = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ)) {
    return make_error(os_error_text(rc));
  }
  reap_in_background(pid);
  return pid;
}

}  // namespace gleanary::platform

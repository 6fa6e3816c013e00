// gleanary-group-guard GROUP: kills process group GROUP once the process that started this
// guard has ended, however it ended (SIGKILL included), and exits by itself once the group
// is empty. Descriptor 3 is the read end of a pipe whose write end only that process holds:
// it reads end of file exactly when that process is gone. A separate program rather than a
// fork of the app, so the app's memory is not held copy-on-write for the group's lifetime.
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kLifeline = 3;
// How often an emptied group is looked for; the starter's death is seen at once.
constexpr int kGroupCheckMs = 500;

bool group_is_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char* end = nullptr;
  const long group = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || group <= 1) return 2;

  pollfd lifeline{kLifeline, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&lifeline, 1, kGroupCheckMs);
    if (ready < 0 && errno != EINTR) return 1;
    if (ready > 0) {
      // Without the pipe there is nobody to outlive: leave the group alone.
      if (lifeline.revents & POLLNVAL) return 1;
      ::kill(-static_cast<pid_t>(group), SIGKILL);
      return 0;
    }
    if (group_is_gone(static_cast<pid_t>(group))) return 0;
  }
}

#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace gleanary::platform {

void end_on_termination_signal(std::function<void()> before_exit) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, before_exit = std::move(before_exit)] {
    int signal_number = 0;
    while (sigwait(&set, &signal_number) != 0) {
    }
    before_exit();
    // Die by the signal itself, so whoever waits for us sees why we ended.
    ::signal(signal_number, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
    _exit(128 + signal_number);
  }).detach();
}

}  // namespace gleanary::platform

#pragma once
// Real GTK on an Xvfb display of the suite's own, and the main loop run until something holds.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/child_process.h"

namespace gleanary::shell {

// Runs the main loop until `done` holds or `limit` passes.
template <typename Done>
bool spin_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// One display for the whole suite: GTK starts once per process and cannot move to another.
// `Suite` keeps each suite's display its own.
template <typename Suite>
class GtkOnXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::on_path("Xvfb")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = testing::spawn_process({{"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                                    testing::environment_with(""), fds[1], false, "", ""});
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
    close(fds[0]);
    if (display.empty()) return;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    gtk_started_ = gtk_init_check(nullptr, nullptr);
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) testing::end_process(xvfb_, false);
    xvfb_ = -1;
  }

  static inline pid_t xvfb_ = -1;
  static inline bool gtk_started_ = false;
};

}  // namespace gleanary::shell

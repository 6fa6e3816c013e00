#pragma once
// Ending a program that is told to stop (SIGINT, SIGTERM) with its own clean-up first.
#include <functional>

namespace gleanary::platform {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later,
// and takes them on a thread of its own: there `before_exit` runs (locks allowed), then the
// process ends by the same signal. Call before any other thread is started.
void end_on_termination_signal(std::function<void()> before_exit);

}  // namespace gleanary::platform

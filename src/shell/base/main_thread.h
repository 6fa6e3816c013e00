#pragma once
// Work that touches GTK or the web view runs on the main thread; other threads hand it over
// through the main loop.
#include <functional>

namespace gleanary::shell {

// Records the calling thread as the one that runs the main loop.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` at once when called on the main thread, else queues it on the main loop.
void run_on_main(std::function<void()> fn);

}  // namespace gleanary::shell

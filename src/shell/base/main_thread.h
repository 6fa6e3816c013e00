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

// Once the main loop has nothing else to do, hands the memory freed meanwhile back to the
// system, which the allocator would otherwise keep: after a large structure is let go.
void release_memory_when_idle();

// The deleter of objects holding GTK parts: any thread may let go of them last (a worker's
// look-up racing a close), but only the main thread may take them apart.
template <typename T>
void delete_on_main(T* object) {
  run_on_main([object] { delete object; });
}

}  // namespace gleanary::shell

#include "shell/base/main_thread.h"

#include <glib.h>

#include "platform/free_memory.h"

#include <atomic>
#include <thread>

namespace gleanary::shell {
namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_fn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  // An idle source on the default context: a worker must never run the function itself,
  // which g_main_context_invoke may do when the loop is not holding the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(fn)), destroy_fn);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void release_memory_when_idle() {
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        platform::release_free_memory();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace gleanary::shell

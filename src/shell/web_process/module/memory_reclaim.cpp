// Loaded into the window's web process. JavaScriptCore runs only young-generation
// collections while the page is in use, and it does not count the native memory a DOM
// wrapper holds, so a closed canvas's elements, already in the old generation, are kept until
// the script heap alone grows near its full-collection limit. When the window says the canvas
// changed project, the process releases memory as it would under memory pressure, once the
// new canvas has had time to draw.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "shell/web_process/reclaim_message.h"

// Exported by JavaScriptCore but in none of its public headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

// Long enough for a large canvas to finish drawing (it draws in slices over several frames),
// so the release never lengthens a frame of the open.
constexpr guint kSettleMs = 1500;

// WebKit's own release under memory pressure, critical and synchronous: it collects the whole
// heap after dropping compiled code and caches, and hands the freed pages back to the system.
// A full collection alone takes a third of the time but leaves the process larger (code and
// caches), by an amount that grows unevenly from one switch to the next. The handler is not
// public, so it is looked up by name; without it the collection alone runs.
using PressureHandler = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);

struct Release {
  PressureHandler handler = nullptr;
  ReleaseMemory release = nullptr;
};

Release find_release() {
  Release r;
  r.handler = reinterpret_cast<PressureHandler>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  r.release = reinterpret_cast<ReleaseMemory>(
      dlsym(RTLD_DEFAULT,
            "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  return r;
}

struct Reclaim {
  const Release* release;  // the process's, which outlives every page
  WebKitWebPage* page;     // not owned: the sources are removed when the page goes
  guint timer = 0;
};

gboolean release_when_idle(gpointer data) {
  auto* reclaim = static_cast<Reclaim*>(data);
  const Release& pressure = *reclaim->release;
  if (pressure.handler && pressure.release) {
    pressure.release(pressure.handler(), /*critical=*/true, /*synchronous=*/true);
    return G_SOURCE_REMOVE;
  }
  // The engine's heap is shared by every frame of the process; any global context reaches it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(reclaim->page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) JSSynchronousGarbageCollectForDebugging(context);
  return G_SOURCE_REMOVE;
}

gboolean on_settled(gpointer data) {
  static_cast<Reclaim*>(data)->timer = 0;
  // Below the page's own work, so a frame in progress is never held up.
  g_idle_add_full(G_PRIORITY_LOW, release_when_idle, data, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (std::strcmp(webkit_user_message_get_name(message), gleanary::shell::kReclaimMessage) != 0) {
    return FALSE;
  }
  // Switches in quick succession need only one release, after the last.
  auto* reclaim = static_cast<Reclaim*>(data);
  if (reclaim->timer != 0) g_source_remove(reclaim->timer);
  reclaim->timer = g_timeout_add(kSettleMs, on_settled, reclaim);
  return TRUE;
}

void forget(gpointer data, GObject*) {
  auto* reclaim = static_cast<Reclaim*>(data);
  if (reclaim->timer != 0) g_source_remove(reclaim->timer);
  while (g_idle_remove_by_data(reclaim)) {
  }
  delete reclaim;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* reclaim = new Reclaim{static_cast<const Release*>(data), page};
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), reclaim);
  g_object_weak_ref(G_OBJECT(page), forget, reclaim);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  // Looked up once, and kept as long as the process.
  auto* release = new Release(find_release());
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), release);
}

// Loaded into the window's web process. JavaScriptCore runs only young-generation
// collections while the page is in use, and it does not count the native memory a DOM
// wrapper holds, so a closed canvas's elements, already in the old generation, are kept until
// the script heap alone grows near its full-collection limit. When the window says the canvas
// changed project, the process collects its whole heap once the new canvas has had time to
// draw, and hands the freed pages of the C heap back to the system.
//
// WebKit's own release under memory pressure frees more, but it also drops the page's compiled
// code and style data, which the next pan or zoom then pays to rebuild (a frame of half a
// second after each switch). What it frees beyond a collection is mostly that code and data,
// which the page rebuilds at its next gesture anyway; so only the collection runs here.
#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "shell/web_process/reclaim_message.h"

namespace {

// Long enough for a large canvas to finish drawing (it draws in slices over several frames),
// so the collection never lengthens a frame of the open.
constexpr guint kSettleMs = 1500;

// The public JSGarbageCollect only brings the engine's next full collection nearer, which on
// a page in use may be minutes away; a synchronous full collection is exported by
// JavaScriptCore for its own tests but declared in none of its public headers. Its form was
// checked on this WebKit series; on any other the public hint runs instead.
constexpr const char* kFullCollection = "JSSynchronousGarbageCollectForDebugging";
constexpr guint kVerifiedMajor = 2;
constexpr guint kVerifiedMinor = 50;

using Collect = void (*)(JSContextRef);

Collect find_full_collection() {
  if (webkit_get_major_version() != kVerifiedMajor || webkit_get_minor_version() != kVerifiedMinor) {
    return nullptr;
  }
  return reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, kFullCollection));
}

struct Reclaim {
  Collect collect;       // never null: the full collection, else the public hint
  WebKitWebPage* page;   // not owned: the sources are removed when the page goes
  guint timer = 0;
};

gboolean collect_when_idle(gpointer data) {
  auto* reclaim = static_cast<Reclaim*>(data);
  // The engine's heap is shared by every frame of the process; any global context reaches it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(reclaim->page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) reclaim->collect(context);
  // The collected elements' native parts, and the drawing and text libraries' buffers, live in
  // the C heap, which keeps freed pages in its middle until asked.
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

gboolean on_settled(gpointer data) {
  static_cast<Reclaim*>(data)->timer = 0;
  // Below the page's own work, so a frame in progress is never held up.
  g_idle_add_full(G_PRIORITY_LOW, collect_when_idle, data, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (std::strcmp(webkit_user_message_get_name(message), gleanary::shell::kReclaimMessage) != 0) {
    return FALSE;
  }
  // Switches in quick succession need only one collection, after the last.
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
  auto* reclaim = new Reclaim{*static_cast<const Collect*>(data), page};
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), reclaim);
  g_object_weak_ref(G_OBJECT(page), forget, reclaim);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  // Looked up once, and kept as long as the process.
  Collect found = find_full_collection();
  auto* collect = new Collect(found != nullptr ? found : JSGarbageCollect);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), collect);
}

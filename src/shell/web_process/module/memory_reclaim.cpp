// Loaded into the window's web process. JavaScriptCore runs only young-generation
// collections while the page is in use, and it does not count the native memory a DOM
// wrapper holds, so a closed canvas's elements, already in the old generation, are kept until
// the script heap alone grows near its full-collection limit. When the window says the canvas
// changed project, the process releases memory as it would under critical memory pressure,
// once the new canvas is drawn and the user has stopped touching the page.
//
// Only that release gives back the closed canvas whole (a collection alone leaves the process
// 30-60 MB larger, growing unevenly from switch to switch). It also drops the style resolver
// and the decoded web fonts, so the next style change rebuilds every style and lays the page
// out again: half a second that the next pan or zoom would pay. The same idle task therefore
// pays it at once, by asking every same-origin document for a style and layout update.
#include <JavaScriptCore/JSContextRef.h>
#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSValueRef.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/web_process/reclaim_message.h"

namespace {

// Long enough for a large canvas to finish drawing (it draws in slices over several frames),
// so the release never lengthens a frame of the open.
constexpr guint kSettleMs = 1500;

// The release and the relayout after it hold the page for up to a second on a large canvas;
// they wait until no pointer, wheel or key input has come for this long.
constexpr double kQuietMs = 1000;

// WebKit's handler for memory pressure, which is not public: looked up by name, and used only
// on the WebKit series its form was checked on. Elsewhere the public collection hint runs.
constexpr const char* kPressureHandler = "_ZN3WTF21MemoryPressureHandler9singletonEv";
constexpr const char* kReleaseMemory =
    "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE";
constexpr guint kVerifiedMajor = 2;
constexpr guint kVerifiedMinor = 50;

// Marks the time of the user's last input (a script's click counts too) on the top window,
// from every same-origin document (a frame's events never reach its parent), and answers the
// milliseconds since, or -1 when none came. Run at each check, so a frame whose document was
// replaced is watched again.
constexpr const char* kSinceInput = R"JS((() => {
  const seen = Symbol.for('gleanary.reclaim.watched');
  const last = Symbol.for('gleanary.reclaim.lastInput');
  const note = () => { window[last] = performance.now(); };
  const watch = (w) => {
    if (w[seen]) return;
    w[seen] = true;
    for (const type of ['pointerdown', 'pointermove', 'mousedown', 'mousemove', 'click', 'wheel', 'keydown']) {
      w.addEventListener(type, note, { capture: true, passive: true });
    }
  };
  watch(window);
  for (const frame of document.querySelectorAll('iframe')) {
    try { if (frame.contentWindow && frame.contentDocument) watch(frame.contentWindow); } catch (e) {}
  }
  return window[last] === undefined ? -1 : performance.now() - window[last];
})())JS";

// A style and layout update of every same-origin document; the probe makes one element's
// style resolve, which rebuilds the resolver and, through the fonts, every style.
constexpr const char* kRelayout = R"JS((() => {
  const docs = [document];
  for (const frame of document.querySelectorAll('iframe')) {
    try { if (frame.contentDocument) docs.push(frame.contentDocument); } catch (e) {}
  }
  for (const doc of docs) {
    if (!doc.body) continue;
    const probe = doc.createElement('span');
    probe.textContent = 'x';
    doc.body.append(probe);
    void probe.offsetWidth;
    probe.remove();
    void doc.documentElement.offsetWidth;
  }
})())JS";

struct Release {
  void* (*handler)() = nullptr;
  void (*release)(void* handler, bool critical, bool synchronous) = nullptr;
  bool found() const { return handler != nullptr && release != nullptr; }
};

Release find_release() {
  if (webkit_get_major_version() != kVerifiedMajor || webkit_get_minor_version() != kVerifiedMinor) {
    return {};
  }
  Release r;
  r.handler = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, kPressureHandler));
  r.release = reinterpret_cast<void (*)(void*, bool, bool)>(dlsym(RTLD_DEFAULT, kReleaseMemory));
  return r.found() ? r : Release{};
}

struct Reclaim {
  const Release* release;  // the process's, which outlives every page
  WebKitWebPage* page;     // not owned: the sources are removed when the page goes
  guint timer = 0;
};

JSGlobalContextRef page_context(WebKitWebPage* page) {
  // The engine's heap is shared by every frame of the process; the main frame reaches the
  // same-origin frames' documents too.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  return frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The script's number, or NaN when it threw or answered something else.
double run_script(JSGlobalContextRef context, const char* script) {
  JSStringRef text = JSStringCreateWithUTF8CString(script);
  JSValueRef value = JSEvaluateScript(context, text, nullptr, nullptr, 0, nullptr);
  JSStringRelease(text);
  return value != nullptr && JSValueIsNumber(context, value) ? JSValueToNumber(context, value, nullptr)
                                                             : NAN;
}

void arm(Reclaim* reclaim, guint delay_ms);

void release_now(Reclaim* reclaim, JSGlobalContextRef context) {
  const Release& pressure = *reclaim->release;
  if (pressure.found()) {
    pressure.release(pressure.handler(), /*critical=*/true, /*synchronous=*/true);
    if (context) run_script(context, kRelayout);
  } else if (context) {
    JSGarbageCollect(context);
  }
  // The drawing and text libraries' buffers live in the C heap, which keeps freed pages in its
  // middle until asked.
  malloc_trim(0);
}

gboolean release_when_quiet(gpointer data) {
  auto* reclaim = static_cast<Reclaim*>(data);
  JSGlobalContextRef context = page_context(reclaim->page);
  const double since = context ? run_script(context, kSinceInput) : -1;
  if (since >= 0 && since < kQuietMs) {
    arm(reclaim, static_cast<guint>(std::clamp(kQuietMs - since, 50.0, kQuietMs)));
    return G_SOURCE_REMOVE;
  }
  release_now(reclaim, context);
  return G_SOURCE_REMOVE;
}

gboolean on_settled(gpointer data) {
  static_cast<Reclaim*>(data)->timer = 0;
  // Below the page's own work, so a frame in progress is never held up.
  g_idle_add_full(G_PRIORITY_LOW, release_when_quiet, data, nullptr);
  return G_SOURCE_REMOVE;
}

// Drops the waiting timer and any check queued for idle.
void cancel(Reclaim* reclaim) {
  if (reclaim->timer != 0) g_source_remove(reclaim->timer);
  reclaim->timer = 0;
  while (g_idle_remove_by_data(reclaim)) {
  }
}

// Only ever called with no timer waiting.
void arm(Reclaim* reclaim, guint delay_ms) {
  reclaim->timer = g_timeout_add(delay_ms, on_settled, reclaim);
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (std::strcmp(webkit_user_message_get_name(message), gleanary::shell::kReclaimMessage) != 0) {
    return FALSE;
  }
  auto* reclaim = static_cast<Reclaim*>(data);
  // Input from now on counts; a check still waiting is replaced, so switches in quick
  // succession need only one release, after the last.
  if (JSGlobalContextRef context = page_context(reclaim->page)) run_script(context, kSinceInput);
  cancel(reclaim);
  arm(reclaim, kSettleMs);
  return TRUE;
}

void forget(gpointer data, GObject*) {
  auto* reclaim = static_cast<Reclaim*>(data);
  cancel(reclaim);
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

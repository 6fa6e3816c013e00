#include "shell/window/first_paint.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace gleanary::shell {
namespace {

// Resolves with the page load's start and its first contentful paint (ms since the epoch); a page
// that never paints content gives the frame after the load instead, after ten seconds (a loaded
// machine can take seconds to the first paint, which a shorter wait would cut short).
constexpr const char* kFirstPaint = R"(
return await new Promise((resolve) => {
  const started = performance.now();
  const look = () => {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    if (paint) return resolve([performance.timeOrigin, performance.timeOrigin + paint.startTime]);
    if (performance.now() - started > 10000) {
      return requestAnimationFrame(
          () => resolve([performance.timeOrigin, performance.timeOrigin + performance.now()]));
    }
    setTimeout(look, 5);
  };
  look();
});)";

void on_measured(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "first paint not measured: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  JSCValue* started = jsc_value_object_get_property_at_index(value, 0);
  JSCValue* painted = jsc_value_object_get_property_at_index(value, 1);
  std::fprintf(stderr, "first paint at %.3f (page load started at %.3f)\n",
               jsc_value_to_double(painted), jsc_value_to_double(started));
  std::fflush(stderr);
  g_object_unref(started);
  g_object_unref(painted);
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  webkit_web_view_call_async_javascript_function(view, kFirstPaint, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_measured, nullptr);
}

}  // namespace

void report_first_paint_when_asked(WebKitWebView* view) {
  if (!std::getenv("GLEANARY_REPORT_FIRST_PAINT")) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace gleanary::shell

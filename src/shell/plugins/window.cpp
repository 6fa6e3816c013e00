/*
 * Answers the page's questions about a window, the monitors and the pointer; the one command here
 * that changes a window toggles maximizing. run_window_command finds the handler in a table, then
 * the addressed window, and passes both services and window on in a WindowQuery. Answers come from
 * live GTK and GDK state where there is some, and from the configured window settings for the
 * rest. GTK measures in logical pixels, so the helpers here multiply positions and sizes by the
 * scale before replying.
 */
#include <gtk/gtk.h>

#include <map>

#include "shell/base/args.h"
#include "shell/plugins/plugins.h"
#include "shell/window/window_geometry.h"

namespace gleanary::shell {
namespace {

// Borrows everything it holds, including the window found for this call, so it is valid only while
// the handler runs.
struct WindowQuery {
  const PluginServices& services;
  const PluginArgs& args;
  const ShellWindow& target;
  GtkWindow* window() const { return target.window; }
};

using WindowHandler = Result<json::Value> (*)(const WindowQuery&);

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GdkWindow. Its state is then empty, and each flag asked for
  // reads as off.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

bool has_state(GtkWindow* window, GdkWindowState flag) { return (state_of(window) & flag) != 0; }

// The window's own settings; windows opened for automation copy the first window's.
const WindowSettings& settings_of(const WindowQuery& q) {
  const auto& windows = q.services.context.config.windows;
  // The label decides first. A window whose label is not configured falls back to the first
  // configured window.
  for (const WindowSettings& s : windows) {
    if (s.label == q.target.label) return s;
  }
  // Static because a reference is returned: the defaults must outlive this call when no window is
  // configured at all.
  static const WindowSettings kNone{};
  return windows.empty() ? kNone : windows.front();
}

// The frame a window manager draws around the window, or the window itself without one.
GdkRectangle outer_rect(GtkWindow* window) {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    // The extents take in the title bar and borders, in root window coordinates. The fallback
    // below cannot know the frame and gives GTK's own idea of position and size.
    gdk_window_get_frame_extents(gdk, &r);
  } else {
    gtk_window_get_position(window, &r.x, &r.y);
    gtk_window_get_size(window, &r.width, &r.height);
  }
  return r;
}

json::Value inner_position(GtkWindow* window) {
  int x = 0, y = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    // This is the corner of the window's own area, inside the window manager's frame, so it can
    // differ from outer_rect's corner by the title bar and border.
    gdk_window_get_origin(gdk, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  const int s = scale_of(window);
  // A corner at (100, 50) with scale 2 is reported as (200, 100). Widening to 64 bits first keeps
  // the product from overflowing an int.
  return position_json(std::int64_t{x} * s, std::int64_t{y} * s);
}

json::Value inner_size(GtkWindow* window) {
  int w = 0, h = 0;
  // The size leaves out the frame drawn by the window manager, unlike outer_size.
  gtk_window_get_size(window, &w, &h);
  const int s = scale_of(window);
  return size_json(std::int64_t{w} * s, std::int64_t{h} * s);
}

json::Value cursor_position(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // Pointer coordinates are relative to the screen, not to the window. Without a pointer device
  // the answer stays at (0, 0).
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  // The factor is that of the addressed window, even when the pointer is over another monitor.
  const int s = scale_of(window);
  return position_json(std::int64_t{x} * s, std::int64_t{y} * s);
}

Result<json::Value> monitor_from_point(const WindowQuery& q) {
  TAKE_ARG(x, q.args.number("x"));
  TAKE_ARG(y, q.args.number("y"));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(q.window()));
  const int n = gdk_display_get_n_monitors(display);
  // The first monitor that holds the point wins, in GDK's order.
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    // The page's point is in scaled pixels, so the monitor's logical rectangle is scaled by its
    // own factor before comparing.
    const double s = gdk_monitor_get_scale_factor(m);
    // The left and top edges belong to the monitor, the right and bottom ones do not. A monitor at
    // x 0, 1920 wide with scale 2, holds x from 0 up to but not including 3840.
    if (*x >= g.x * s && *x < (g.x + g.width) * s && *y >= g.y * s && *y < (g.y + g.height) * s) {
      return monitor_json(m);
    }
  }
  // A point outside all monitors is answered with null rather than with the nearest one.
  return json::Value(nullptr);
}

json::Value current_monitor(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized it is on no monitor that GDK could name, so the answer is null.
  if (gdk == nullptr) return nullptr;
  return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
}

json::Value primary_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return monitor_json(gdk_display_get_primary_monitor(display));
}

Result<json::Value> toggle_maximize(const WindowQuery& q) {
  GtkWindow* w = q.window();
  // The same test as is_maximizable. A window that fails it is left alone, and the page still gets
  // null, not an error.
  if (gtk_window_get_resizable(w) && settings_of(q).maximizable) {
    if (gtk_window_is_maximized(w)) {
      gtk_window_unmaximize(w);
    } else {
      // This is a request to the window manager, so the window may not be maximized yet when the
      // reply goes out.
      gtk_window_maximize(w);
    }
  }
  return json::Value(nullptr);
}

json::Value all_windows(const PluginServices& services) {
  json::Value labels = json::Value::array();
  // Without a window table the list is empty.
  if (services.windows != nullptr) {
    for (const auto& [label, w] : *services.windows) labels.push_back(label);
  }
  return labels;
}

const std::map<std::string, WindowHandler>& window_handlers() {
  // Built once, on first use. Handlers are plain function pointers, so the lambdas must not
  // capture; whatever they need comes through the WindowQuery.
  static const std::map<std::string, WindowHandler> kHandlers = {
      {"title",
       [](const WindowQuery& q) -> Result<json::Value> {
         const char* title = gtk_window_get_title(q.window());
         // GTK gives a null pointer for a window without a title, which is turned into empty text
         // here.
         return json::Value(title ? title : "");
       }},
      {"inner_size", [](const WindowQuery& q) -> Result<json::Value> { return inner_size(q.window()); }},
      {"outer_size",
       [](const WindowQuery& q) -> Result<json::Value> {
         const GdkRectangle r = outer_rect(q.window());
         // outer_rect returns logical pixels, so the scaling its callers need is done here and in
         // outer_position.
         const int s = scale_of(q.window());
         return size_json(std::int64_t{r.width} * s, std::int64_t{r.height} * s);
       }},
      {"inner_position",
       [](const WindowQuery& q) -> Result<json::Value> { return inner_position(q.window()); }},
      {"outer_position",
       [](const WindowQuery& q) -> Result<json::Value> {
         const GdkRectangle r = outer_rect(q.window());
         const int s = scale_of(q.window());
         return position_json(std::int64_t{r.x} * s, std::int64_t{r.y} * s);
       }},
      {"scale_factor",
       [](const WindowQuery& q) -> Result<json::Value> {
         // GTK's scale is a whole number, but it is sent as a floating-point value.
         return json::Value(static_cast<double>(scale_of(q.window())));
       }},
      {"theme", [](const WindowQuery& q) -> Result<json::Value> { return json::Value(theme_of(q.window())); }},
      {"cursor_position",
       [](const WindowQuery& q) -> Result<json::Value> { return cursor_position(q.window()); }},
      {"available_monitors",
       [](const WindowQuery& q) -> Result<json::Value> { return all_monitors_json(q.window()); }},
      {"current_monitor",
       [](const WindowQuery& q) -> Result<json::Value> { return current_monitor(q.window()); }},
      {"primary_monitor",
       [](const WindowQuery& q) -> Result<json::Value> { return primary_monitor(q.window()); }},
      {"monitor_from_point", monitor_from_point},
      {"get_all_windows",
       [](const WindowQuery& q) -> Result<json::Value> { return all_windows(q.services); }},
      {"internal_toggle_maximize", toggle_maximize},
      {"is_always_on_top",
       [](const WindowQuery& q) -> Result<json::Value> {
         // Read from the state GDK last received, so it shows what the window manager did and not
         // what was configured.
         return json::Value(has_state(q.window(), GDK_WINDOW_STATE_ABOVE));
       }},
      {"is_closable",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_window_get_deletable(q.window()) != FALSE);
       }},
      {"is_decorated",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_window_get_decorated(q.window()) != FALSE);
       }},
      {"is_enabled",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_widget_get_sensitive(GTK_WIDGET(q.window())) != FALSE);
       }},
      {"is_focused",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_window_is_active(q.window()) != FALSE);
       }},
      {"is_fullscreen",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(has_state(q.window(), GDK_WINDOW_STATE_FULLSCREEN));
       }},
      {"is_maximizable",
       [](const WindowQuery& q) -> Result<json::Value> {
         // Both must hold: the live resizable flag, which may change while the window is open, and
         // the configured setting.
         return json::Value(gtk_window_get_resizable(q.window()) && settings_of(q).maximizable);
       }},
      {"is_maximized",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_window_is_maximized(q.window()) != FALSE);
       }},
      {"is_minimizable",
       [](const WindowQuery& q) -> Result<json::Value> {
         // This comes from the settings alone, so a window with an unconfigured label answers with
         // the first window's value.
         return json::Value(settings_of(q).minimizable);
       }},
      {"is_minimized",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(has_state(q.window(), GDK_WINDOW_STATE_ICONIFIED));
       }},
      {"is_resizable",
       [](const WindowQuery& q) -> Result<json::Value> {
         return json::Value(gtk_window_get_resizable(q.window()) != FALSE);
       }},
      {"is_visible",
       [](const WindowQuery& q) -> Result<json::Value> {
         // This is the widget's own flag, so a minimized window or one covered by others still
         // counts as visible.
         return json::Value(gtk_widget_get_visible(GTK_WIDGET(q.window())) != FALSE);
       }},
  };
  return kHandlers;
}

}  // namespace

bool run_window_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const auto& handlers = window_handlers();
  auto it = handlers.find(command);
  // The name is checked first, so an unknown command returns false without a reply, even when the
  // window could not be found either.
  if (it == handlers.end()) return false;
  const PluginArgs args(call.args, command);
  Result<std::optional<ShellWindow>> target = addressed_window(services, call, args);
  // Three outcomes are kept apart: the look-up failed and its error is passed on, it found no
  // window, or it found one and the handler runs.
  if (!target) {
    reply_json(call, std::move(target).take_error());
  } else if (!*target) {
    reply_json(call, make_error("window not found"));
  } else {
    // The query refers to `args` and `target` on this stack frame, which is enough because the
    // handler finishes before the reply is sent.
    reply_json(call, it->second(WindowQuery{services, args, **target}));
  }
  return true;
}

}  // namespace gleanary::shell

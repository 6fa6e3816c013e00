/*
 * Turns GTK and GDK state into the values window queries report: which open window a call means,
 * its monitors, its scale and its theme. GDK measures monitors in application pixels, so
 * monitor_json multiplies by each monitor's own scale factor to get physical ones.
 */
#include "shell/window/window_geometry.h"

#include <algorithm>
#include <cctype>

namespace gleanary::shell {

// A label that matches no open window gives nullopt and never falls back to the calling window, so
// a mistyped label cannot act on the caller.
Result<std::optional<ShellWindow>> addressed_window(const PluginServices& services,
                                                    const PluginCall& call,
                                                    const PluginArgs& args) {
  TAKE_ARG(label, args.optional_text("label"));
  if (*label) {
    if (services.windows != nullptr) {
      auto it = services.windows->find(**label);
      if (it != services.windows->end() && it->second.window != nullptr) {
        return std::optional<ShellWindow>(it->second);
      }
    }
    return std::optional<ShellWindow>();
  }
  if (call.window == nullptr) return std::optional<ShellWindow>();
  // Searching by pointer recovers the full entry, label included; a caller that is not in the map
  // is still addressed, through the handles in the call itself.
  if (services.windows != nullptr) {
    for (const auto& [name, w] : *services.windows) {
      if (w.window == call.window) return std::optional<ShellWindow>(w);
    }
  }
  return std::optional<ShellWindow>(ShellWindow{"", call.window, call.view});
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// With scale 2, a 1920x1080 geometry at x 1920 is reported as 3840x2160 at x 3840. The sides are
// widened to 64 bits before multiplying, so the product cannot overflow an int.
json::Value monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  // GDK may not know the model, in which case the name is reported as null.
  const char* model = gdk_monitor_get_model(monitor);
  return json::Value{
      {"name", model ? json::Value(model) : json::Value(nullptr)},
      {"size", size_json(std::int64_t{g.width} * scale, std::int64_t{g.height} * scale)},
      {"position", position_json(std::int64_t{g.x} * scale, std::int64_t{g.y} * scale)},
      {"scaleFactor", static_cast<double>(scale)},
      {"workArea",
       {{"position", position_json(std::int64_t{work.x} * scale, std::int64_t{work.y} * scale)},
        {"size",
         size_json(std::int64_t{work.width} * scale, std::int64_t{work.height} * scale)}}}};
}

json::Value all_monitors_json(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  json::Value list = json::Value::array();
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return list;
}

std::string theme_of(GtkWindow* window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &name, nullptr);
  std::string theme = name ? name : "";
  // g_object_get hands over a copy of the theme name, which has to be freed here.
  g_free(name);
  // Lowercasing makes the suffix test ignore case: "Foo-Dark" becomes "foo-dark" and counts as
  // dark even when the preference is off. The unsigned char parameter matters because std::tolower
  // is undefined for negative values.
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Dark variants are named "<theme>-dark" or "<theme>:dark".
  const bool dark_name = theme.ends_with("-dark") || theme.ends_with(":dark");
  return prefer_dark || dark_name ? "dark" : "light";
}

}  // namespace gleanary::shell

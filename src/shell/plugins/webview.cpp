/*
 * Lists the web views, reports where one sits and how large it is, and opens or closes its
 * inspector. run_webview_command first checks the command name, then finds the addressed window,
 * and then answers from that window's view. Positions and sizes are measured in GTK's logical
 * pixels and multiplied by the window's scale before they go to the page.
 */
#include <webkit2/webkit2.h>

#include "shell/base/args.h"
#include "shell/plugins/plugins.h"
#include "shell/window/window_geometry.h"

namespace gleanary::shell {
namespace {

json::Value all_webviews(const PluginServices& services) {
  // Each window holds one web view under the window's own label.
  json::Value list = json::Value::array();
  // Without a window table the page gets an empty list, not an error.
  if (services.windows == nullptr) return list;
  for (const auto& [label, w] : *services.windows) {
    list.push_back(json::Value{{"label", label}, {"windowLabel", label}});
  }
  return list;
}

// Where the view sits inside its window.
json::Value view_position(const ShellWindow& w) {
  int x = 0, y = 0;
  // The view's corner (0, 0) is expressed in window coordinates. An offset of (0, 40) at scale 2
  // is reported as (0, 80).
  gtk_widget_translate_coordinates(GTK_WIDGET(w.view), GTK_WIDGET(w.window), 0, 0, &x, &y);
  const int s = scale_of(w.window);
  return position_json(std::int64_t{x} * s, std::int64_t{y} * s);
}

json::Value view_size(const ShellWindow& w) {
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
  const int s = scale_of(w.window);
  return size_json(std::int64_t{a.width} * s, std::int64_t{a.height} * s);
}

// The inspector needs the developer extras, which stay off until it is first asked for.
void toggle_inspector(WebKitWebView* view) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector having a view of its own is taken to mean that it is open, so this call closes
  // it.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
    return;
  }
  // The setting must be on before the inspector is shown, and it stays on after closing.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  webkit_web_inspector_show(inspector);
}

}  // namespace

bool run_webview_command(PluginServices& services, const std::string& command,
                         PluginCall& call) {
  const bool known = command == "get_all_webviews" || command == "webview_position" ||
                     command == "webview_size" || command == "internal_toggle_devtools";
  // Names are checked before the window is looked up, so an unknown command returns false instead
  // of a window error.
  if (!known) return false;
  const PluginArgs args(call.args, command);
  Result<std::optional<ShellWindow>> target = addressed_window(services, call, args);
  if (!target) {
    reply_json(call, std::move(target).take_error());
    return true;
  }
  // Listing all views goes through this check too, so it also needs an addressed window that has a
  // view.
  if (!*target || (*target)->view == nullptr) {
    reply_json(call, make_error("webview not found"));
    return true;
  }
  const ShellWindow& w = **target;
  if (command == "get_all_webviews") {
    reply_json(call, all_webviews(services));
  } else if (command == "webview_position") {
    reply_json(call, view_position(w));
  } else if (command == "webview_size") {
    reply_json(call, view_size(w));
  } else {
    // The check against the known names leaves only the inspector command for this branch.
    toggle_inspector(w.view);
    reply_json(call, json::Value(nullptr));
  }
  return true;
}

}  // namespace gleanary::shell

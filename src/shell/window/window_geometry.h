#pragma once
// What the window and web-view queries report about a GTK window: the window the call
// addresses, sizes and positions in physical pixels, monitors and the theme.
#include <gtk/gtk.h>

#include <optional>

#include "common/result.h"
#include "json/value.h"
#include "shell/base/args.h"
#include "shell/base/plugin_call.h"

namespace gleanary::shell {

// The window named by the call's optional `label` argument, else the calling window; nullopt
// when there is no such open window.
Result<std::optional<ShellWindow>> addressed_window(const PluginServices& services,
                                                    const PluginCall& call,
                                                    const PluginArgs& args);

int scale_of(GtkWindow* window);

// {name, size, position, scaleFactor, workArea: {position, size}}; null for no monitor.
json::Value monitor_json(GdkMonitor* monitor);

// The monitors of the window's display, in the display's order.
json::Value all_monitors_json(GtkWindow* window);

// "dark" when GTK prefers the dark variant or the theme is a dark one, else "light".
std::string theme_of(GtkWindow* window);

}  // namespace gleanary::shell

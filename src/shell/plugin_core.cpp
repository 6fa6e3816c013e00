/*
 * Answers the application's name, version and identifier and the title of the calling window,
 * choosing by plugin and command together; an unmatched pair returns false with no reply sent.
 */
#include <gtk/gtk.h>

#include "shell/plugins.h"

namespace gleanary::shell {

bool run_core_command(PluginServices& services, const std::string& plugin,
                      const std::string& command, PluginCall& call) {
  auto text = [](const std::string& s) { return json::Value(s).dump(); };
  const AppConfig& config = services.context.config;
  if (plugin == "app" && command == "name") {
    call.reply(text(config.product_name));
  } else if (plugin == "app" && command == "version") {
    call.reply(text(config.version));
  } else if (plugin == "app" && command == "identifier") {
    call.reply(text(config.identifier));
  } else if (plugin == "window" && command == "title") {
    // GTK gives null for a window without a title; that and a missing window both answer an empty
    // string.
    const char* title = call.window ? gtk_window_get_title(call.window) : nullptr;
    call.reply(text(title ? title : ""));
  } else {
    return false;
  }
  return true;
}

}  // namespace gleanary::shell

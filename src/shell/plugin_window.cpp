/*
 * Answers title with the GTK window's title as JSON text.
 */
#include <gtk/gtk.h>

#include "shell/plugins.h"

namespace gleanary::shell {

bool run_window_command(PluginServices&, const std::string& command, PluginCall& call) {
  if (command == "title") {
    // A missing window and an unset title both end as an empty string.
    const char* title = call.window ? gtk_window_get_title(call.window) : nullptr;
    call.reply(json::Value(title ? title : "").dump());
    return true;
  }
  return false;
}

}  // namespace gleanary::shell

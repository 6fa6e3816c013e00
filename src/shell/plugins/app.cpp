#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "shell/plugins/plugins.h"

namespace gleanary::shell {

bool run_app_command(PluginServices& services, const std::string& command, PluginCall& call) {
  auto text = [](const std::string& s) { return json::Value(s).dump(); };
  const AppConfig& config = services.context.config;
  if (command == "name") {
    call.reply(text(config.product_name));
  } else if (command == "version") {
    call.reply(text(config.version));
  } else if (command == "identifier") {
    call.reply(text(config.identifier));
  } else if (command == "shell_version") {
    // The window is WebKitGTK's; its version is the one that decides what the page can do.
    call.reply(text(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                webkit_get_minor_version(), webkit_get_micro_version())));
  } else {
    return false;
  }
  return true;
}

}  // namespace gleanary::shell

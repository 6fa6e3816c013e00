/*
 * Answers three questions about the application from its configuration, each as a quoted JSON
 * string; for another command it returns false and leaves the reply unused.
 */
#include "shell/plugins.h"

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
  } else {
    return false;
  }
  return true;
}

}  // namespace gleanary::shell

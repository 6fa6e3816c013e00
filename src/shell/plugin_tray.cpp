/*
 * Recognises no tray command: it returns false and sends no reply.
 */
#include "shell/plugins.h"

namespace gleanary::shell {

bool run_tray_command(PluginServices&, const std::string&, PluginCall&) { return false; }

}  // namespace gleanary::shell

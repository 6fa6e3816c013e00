#pragma once
// The dialog plugin's two halves: message dialogs and file choosers.
#include <string>

#include "shell/plugins/plugins.h"

namespace gleanary::shell {

// ask, confirm, message.
void show_message_dialog(PluginServices& services, const std::string& command, PluginCall& call);
// open, save.
void show_file_dialog(PluginServices& services, const std::string& command, PluginCall& call);

}  // namespace gleanary::shell

#pragma once
// The shell's own commands ("plugin:<plugin>|<command>") that the page may call once the
// permission check has let them through.
#include <functional>
#include <string>

#include "shell/base/plugin_call.h"
#include "shell/bridge/event_hub.h"

namespace gleanary::shell {

// Carries out an allowed shell command and answers through `call.reply`. Returns false,
// without answering, for a command this shell does not carry out.
bool run_plugin_command(PluginServices& services, PluginCall call);

// The plugin commands, one file each (plugin_<name>.cpp).
bool run_app_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_dialog_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_event_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_fs_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_image_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_menu_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_opener_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_path_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_resources_command(PluginServices& services, const std::string& command,
                           PluginCall& call);
bool run_tray_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_webview_command(PluginServices& services, const std::string& command, PluginCall& call);
bool run_window_command(PluginServices& services, const std::string& command, PluginCall& call);

// Runs `work` on the file worker (at once where there is none) and answers `call` with its
// JSON text or error; an exception becomes the error answer.
void answer_from_file_work(PluginServices& services, PluginCall& call,
                           std::function<Result<std::string>()> work);

// The same for a command whose answer is bytes: `work` gives the bytes themselves.
void answer_bytes_from_file_work(PluginServices& services, PluginCall& call,
                                 std::function<Result<std::string>()> work);

}  // namespace gleanary::shell

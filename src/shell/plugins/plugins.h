#pragma once
// The shell's own commands ("plugin:<plugin>|<command>") that the page may call once the
// permission check has let them through.
#include <set>
#include <string>

#include "app/dispatch.h"
#include "app/runtime.h"
#include "json/value.h"
#include "shell/app_context.h"
#include "shell/bridge/event_hub.h"
#include "shell/bridge/permissions.h"
#include "shell/resources/resource_table.h"
#include "shell/window/shell_window.h"

typedef struct _GtkWindow GtkWindow;

namespace gleanary::shell {

// The plugins start-up adds, in its order: opening addresses, file dialogs, file access.
enum class Plugin { kOpener, kDialog, kFs };

struct PluginServices {
  const AppContext& context;
  FsScope& fs_scope;
  EventHub& events;
  const std::set<Plugin>& plugins;
  ResourceTable& resources;
  // Started to be driven by a WebDriver server: nobody is there to answer a dialog.
  bool automation = false;
  const WindowMap* windows = nullptr;  // the open windows by label, when there is a shell
  // One worker for the commands that read or write files: off the main thread, so a slow
  // disk never stalls the window, and one after another, so answers keep their order.
  app::WorkerPool* file_work = nullptr;
};

struct PluginCall {
  std::string name;  // the full name, "plugin:dialog|open"
  json::Value args;  // the page's argument object
  GtkWindow* window;
  WebKitWebView* view;
  app::Reply reply;
};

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

// Reads a text argument; nullopt when absent or not a text.
std::optional<std::string> text_arg(const json::Value& args, const char* key);

}  // namespace gleanary::shell

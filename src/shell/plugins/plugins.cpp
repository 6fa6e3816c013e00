/*
 * Routes a page's plugin command to the function that carries it out, and gives those functions a
 * way to do slow work on the file worker. The router splits the command name into plugin and
 * command and passes on the chosen function's true or false. The two answer functions pack the
 * work together with the call's reply, so the answer can be sent after the command function has
 * returned.
 */
#include "shell/plugins/plugins.h"

#include "common/caught.h"
#include "shell/base/args.h"

namespace gleanary::shell {
namespace {

// On the file worker when there is one, else here and now.
void run_on_file_work(PluginServices& services, const std::function<void()>& task) {
  // A worker that refuses the task also leads to running it here, so the caller still gets an
  // answer.
  if (services.file_work == nullptr || !services.file_work->spawn(task)) task();
}

}  // namespace

void answer_from_file_work(PluginServices& services, PluginCall& call,
                           std::function<Result<std::string>()> work) {
  // The reply function is copied and the work moved into the task, because `call` may be gone by
  // the time the worker runs it.
  auto task = [reply = call.reply, work = std::move(work)] {
    reply(result_of(work));
  };
  run_on_file_work(services, task);
}

void answer_bytes_from_file_work(PluginServices& services, PluginCall& call,
                                 std::function<Result<std::string>()> work) {
  auto task = [reply = call.reply, reply_bytes = call.reply_bytes, work = std::move(work)] {
    Result<std::string> bytes = result_of(work);
    if (!bytes) {
      // Errors go through the ordinary reply even when the call can take raw bytes. Without a
      // bytes reply, the data is sent as JSON instead.
      reply(std::move(bytes).take_error());
    } else if (reply_bytes) {
      reply_bytes(std::move(*bytes));
    } else {
      reply(bytes_json(*bytes));
    }
  };
  run_on_file_work(services, task);
}

// The name must begin with kPluginPrefix, whose length is cut off without a check.
bool run_plugin_command(PluginServices& services, PluginCall call) {
  // "plugin:" + plugin + "|" + command
  const std::string rest = call.name.substr(kPluginPrefix.size());
  // The first bar splits the name: "plugin:path|join" gives "path" and "join".
  const std::size_t bar = rest.find('|');
  if (bar == std::string::npos) return false;
  const std::string plugin = rest.substr(0, bar);
  const std::string command = rest.substr(bar + 1);

  // Plugins built into the shell itself.
  if (plugin == "app") return run_app_command(services, command, call);
  if (plugin == "event") return run_event_command(services, command, call);
  if (plugin == "image") return run_image_command(services, command, call);
  if (plugin == "menu") return run_menu_command(services, command, call);
  if (plugin == "path") return run_path_command(services, command, call);
  if (plugin == "resources") return run_resources_command(services, command, call);
  if (plugin == "tray") return run_tray_command(services, command, call);
  if (plugin == "webview") return run_webview_command(services, command, call);
  if (plugin == "window") return run_window_command(services, command, call);
  // Plugins that start-up adds.
  if (plugin == "opener" && services.plugins.count(Plugin::kOpener)) {
    return run_opener_command(services, command, call);
  }
  if (plugin == "dialog" && services.plugins.count(Plugin::kDialog)) {
    return run_dialog_command(services, command, call);
  }
  if (plugin == "fs" && services.plugins.count(Plugin::kFs)) {
    return run_fs_command(services, command, call);
  }
  // A plugin that start-up did not add ends here just like an unknown name.
  return false;
}

}  // namespace gleanary::shell

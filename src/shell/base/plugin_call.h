#pragma once
// One shell command call as a plugin receives it, and the services every plugin may use.
#include <functional>
#include <set>
#include <string>

#include "app/dispatch.h"
#include "app/runtime.h"
#include "json/value.h"
#include "shell/base/app_context.h"
#include "shell/base/permissions.h"
#include "shell/base/resource_table.h"
#include "shell/base/shell_window.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

class EventHub;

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

// Answers with bytes, which the page receives as an array of numbers 0-255. They travel as
// Base64, not as the JSON text of those numbers, which is nearly four times their size and
// is copied several times more on its way to the page.
using BytesReply = std::function<void(std::string bytes)>;

struct PluginCall {
  std::string name;  // the full name, "plugin:dialog|open"
  json::Value args;  // the page's argument object
  GtkWindow* window;
  WebKitWebView* view;
  app::Reply reply;
  BytesReply reply_bytes;  // unset where there is no page (tests): then `reply` gets the JSON
};

}  // namespace gleanary::shell

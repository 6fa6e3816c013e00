#pragma once
// The page-to-native channel: a script-message handler with reply. Each message names a
// command and its argument object; the reply carries the command's JSON answer or its error
// text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch.h"
#include "shell/base/app_context.h"
#include "shell/base/plugin_call.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace gleanary::shell {

// The application's command handler: false when it has no command of that name.
using CommandHandler =
    std::function<bool(std::string name, std::optional<json::Value> args, app::Reply reply)>;

// Carries out an allowed shell command: false, without answering, for one the shell lacks.
using PluginRunner = std::function<bool(PluginCall call)>;

struct BridgeCaller {
  std::string window_label;
  bool local_page;  // the page is one the application serves itself
  GtkWindow* window;
  WebKitWebView* view;
  // The key the view's bridge script adds to each message: one without it came from a
  // sub-frame, which is refused like a page from elsewhere.
  std::string frame_key;
};

class Bridge {
 public:
  Bridge(const AppContext& context, PluginRunner plugins, CommandHandler handler)
      : context_(context), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

  // Adds the bridge script to `manager` and answers its messages for `view`.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window,
              std::string window_label);

  // Routes one message text {"cmd": name, "args": {...}, "key": frame key}: shell commands
  // through the permission check to their plugin, every other name to the application's
  // handler. A shell command answering bytes answers through `reply_bytes` when given.
  // Answered exactly once: an exception on the way is the error answer.
  void route(const std::string& message, const BridgeCaller& caller, app::Reply reply,
             BytesReply reply_bytes = nullptr);

  // The reply text the bridge script reads: {"value": <json>} or {"error": "<text>"}.
  static std::string envelope(const Result<std::string>& result);
  // The reply text for bytes: {"bytes": "<Base64>"}, about a third of the JSON array of their
  // numbers, which the bridge script turns into that array.
  static std::string bytes_envelope(std::string_view bytes);

 private:
  void route_message(const std::string& message, const BridgeCaller& caller,
                     const app::Reply& reply, BytesReply reply_bytes);

  const AppContext& context_;
  PluginRunner plugins_;
  CommandHandler handler_;
};

}  // namespace gleanary::shell

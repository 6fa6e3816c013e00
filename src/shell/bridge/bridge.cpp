#include "shell/bridge/bridge.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "app/argument_text.h"
#include "common/uuid.h"
#include "shell/assets/asset_scheme.h"
#include "shell/bridge/bridge_script.h"
#include "shell/base/main_thread.h"
#include "shell/web_process/web_process.h"

namespace gleanary::shell {
namespace {

struct Attachment {
  Bridge* bridge;
  WebKitWebView* view;
  GtkWindow* window;
  std::string label;
  std::string frame_key;
};

// Answers one message on the main thread, whichever thread the command finished on.
app::Reply main_loop_reply(WebKitScriptMessageReply* message_reply, JSCContext* js) {
  webkit_script_message_reply_ref(message_reply);
  g_object_ref(js);
  return [message_reply, js](Result<std::string> result) {
    std::string text = Bridge::envelope(result);
    run_on_main([message_reply, js, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(message_reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(message_reply);
      g_object_unref(js);
    });
  };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* a = static_cast<Attachment*>(data);
  const char* uri = webkit_web_view_get_uri(a->view);
  const BridgeCaller caller{a->label, uri != nullptr && is_app_url(uri), a->window, a->view,
                            a->frame_key};
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  const std::string message = text ? text : "";
  g_free(text);
  a->bridge->route(message, caller, main_loop_reply(reply, jsc_value_get_context(value)));
  return TRUE;
}

}  // namespace

std::string Bridge::envelope(const Result<std::string>& result) {
  if (result) return "{\"value\":" + result.value() + "}";
  return "{\"error\":" + json::Value(result.error()).dump() + "}";
}

void Bridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window,
                    std::string window_label) {
  // Random per view, so no page content can know it in advance.
  std::string frame_key = new_uuid_v4();
  const std::string source = bridge_script(frame_key);
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* attachment =
      new Attachment{this, view, window, std::move(window_label), std::move(frame_key)};
  const std::string signal =
      std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), attachment,
                        [](gpointer p, GClosure*) { delete static_cast<Attachment*>(p); },
                        GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

void Bridge::route(const std::string& message, const BridgeCaller& caller, app::Reply reply) {
  auto parsed = app::parse_command_message(message);
  if (!parsed) {
    reply(make_error("invalid bridge message"));
    return;
  }
  std::string name = std::move(parsed->name);
  std::optional<json::Value> args = std::move(parsed->args);

  // Only the top frame of the application's own pages may reach native code at all.
  const bool top_frame = parsed->key && !caller.frame_key.empty() && *parsed->key == caller.frame_key;
  if (!caller.local_page || !top_frame) {
    reply(make_error(fmt::format("Command {} not allowed by ACL", name)));
    return;
  }
  if (name.rfind(kPluginPrefix, 0) == 0) {
    Status allowed = context_.permissions->check(name, caller.window_label,
                                                          caller.local_page);
    if (!allowed) {
      reply(std::move(allowed).take_error());
      return;
    }
    // Shell commands read their arguments directly: one nested too deep is refused here.
    if (const std::string* key = args ? app::find_too_deep(*args) : nullptr) {
      reply(make_error(fmt::format("invalid args `{}` for command `{}`: {}", *key, name,
                                   app::kTooDeepText)));
      return;
    }
    const std::string refusal = fmt::format("Command {} not allowed by ACL", name);
    PluginCall call{name, args ? std::move(*args) : json::Value::object(), caller.window,
                    caller.view, reply};
    if (!plugins_ || !plugins_(std::move(call))) reply(make_error(refusal));
    return;
  }
  note_page_command(caller.view, name, args);
  if (!handler_ || !handler_(name, std::move(args), reply)) {
    reply(make_error(app::not_found_text(name)));
  }
}

}  // namespace gleanary::shell

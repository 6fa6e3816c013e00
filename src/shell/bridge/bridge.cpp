#include "shell/bridge/bridge.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "app/argument_text.h"
#include "common/base64.h"
#include "common/caught.h"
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

// One message's way back. It is answered once, by either of the replies below, on the main
// thread whichever thread the command finished on; that answer lets go of it.
struct PendingReply {
  WebKitScriptMessageReply* message_reply;
  JSCContext* js;
};

PendingReply hold(WebKitScriptMessageReply* message_reply, JSCContext* js) {
  webkit_script_message_reply_ref(message_reply);
  g_object_ref(js);
  return {message_reply, js};
}

void answer(PendingReply pending, JSCValue* value) {
  webkit_script_message_reply_return_value(pending.message_reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.message_reply);
  g_object_unref(pending.js);
}

app::Reply main_loop_reply(PendingReply pending) {
  return [pending](Result<std::string> result) {
    std::string text = Bridge::envelope(result);
    result = std::string();  // the answer's own text is not held while the page's is made
    run_on_main([pending, text = std::move(text)] {
      answer(pending, jsc_value_new_string(pending.js, text.c_str()));
    });
  };
}

BytesReply main_loop_bytes_reply(PendingReply pending) {
  return [pending](std::string bytes) {
    std::string text = Bridge::bytes_envelope(bytes);
    std::string().swap(bytes);  // let go of before the page's string is made from the text
    run_on_main([pending, text = std::move(text)] {
      answer(pending, jsc_value_new_string(pending.js, text.c_str()));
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
  const PendingReply pending = hold(reply, jsc_value_get_context(value));
  a->bridge->route(message, caller, main_loop_reply(pending), main_loop_bytes_reply(pending));
  return TRUE;
}

// The first answer, of either kind, goes through; any later one is dropped, so a command that
// answered and then failed is not answered twice.
using SentFlag = std::shared_ptr<std::atomic<bool>>;

template <typename Reply>
Reply answered_once(const SentFlag& sent, Reply reply) {
  if (!reply) return nullptr;
  return [sent, reply = std::move(reply)](auto answer) {
    if (!sent->exchange(true)) reply(std::move(answer));
  };
}

}  // namespace

std::string Bridge::bytes_envelope(std::string_view bytes) {
  constexpr std::string_view kOpen = "{\"bytes\":\"", kClose = "\"}";
  std::string text;
  text.reserve(kOpen.size() + base64_length(bytes.size()) + kClose.size());
  text.append(kOpen);
  append_base64(text, bytes);
  text.append(kClose);
  return text;
}

std::string Bridge::envelope(const Result<std::string>& result) {
  if (result) {
    // One copy of a long answer, not two.
    std::string out;
    out.reserve(result.value().size() + 10);
    return out.append("{\"value\":").append(result.value()).append(1, '}');
  }
  return "{\"error\":" +
         json::Value(result.error()).dump(-1, ' ', false, json::Value::error_handler_t::replace) +
         "}";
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

void Bridge::route(const std::string& message, const BridgeCaller& caller, app::Reply reply,
                   BytesReply reply_bytes) {
  // Nothing catches on the main loop: an exception escaping here would end the program.
  const SentFlag sent = std::make_shared<std::atomic<bool>>(false);
  const app::Reply once = answered_once(sent, std::move(reply));
  BytesReply bytes_once = answered_once(sent, std::move(reply_bytes));
  Status routed = result_of([&]() -> Status {
    route_message(message, caller, once, std::move(bytes_once));
    return {};
  });
  if (!routed) once(std::move(routed).take_error());
}

void Bridge::route_message(const std::string& message, const BridgeCaller& caller,
                           const app::Reply& reply, BytesReply reply_bytes) {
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
    PluginCall call{name,  args ? std::move(*args) : json::Value::object(), caller.window,
                    caller.view, reply, std::move(reply_bytes)};
    if (!plugins_ || !plugins_(std::move(call))) reply(make_error(refusal));
    return;
  }
  note_page_command(caller.view, name, args);
  if (!handler_ || !handler_(name, std::move(args), reply)) {
    reply(make_error(app::not_found_text(name)));
  }
}

}  // namespace gleanary::shell

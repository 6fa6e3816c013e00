#include "shell/base/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

// The payload as JSON text: null when absent.
std::string payload_of(const json::Value& args) {
  auto it = args.find("payload");
  return it == args.end() ? "null" : answer_text(*it);
}

// The label emit_to addresses: a text, or an object with `label`.
Result<std::string> target_label(const json::Value& args, const std::string& command) {
  auto it = args.find("target");
  if (it == args.end() || it->is_null()) return missing_key(command, "target");
  if (it->is_string()) return it->get<std::string>();
  if (auto label = text_arg(*it, "label")) return *label;
  return wrong_type(command, "target", "a label or an object with a label");
}

Status listen(PluginServices& services, const std::string& command, PluginCall& call) {
  auto event = require_text(call.args, command, "event");
  if (!event) return std::move(event).take_error();
  auto handler = require_unsigned(call.args, command, "handler", "u32");
  if (!handler) return std::move(handler).take_error();
  if (*handler > UINT32_MAX) return wrong_type(command, "handler", "u32");
  const std::uint64_t id =
      services.events.listen(call.view, *event, static_cast<std::uint32_t>(*handler));
  call.reply(std::to_string(id));
  return {};
}

Status unlisten(PluginServices& services, const std::string& command, PluginCall& call) {
  auto event = require_text(call.args, command, "event");
  if (!event) return std::move(event).take_error();
  auto event_id = require_unsigned(call.args, command, "eventId");
  if (!event_id) return std::move(event_id).take_error();
  services.events.unlisten(*event, *event_id);
  reply_null(call);
  return {};
}

Status emit(PluginServices& services, const std::string& command, PluginCall& call) {
  auto event = require_text(call.args, command, "event");
  if (!event) return std::move(event).take_error();
  if (command == "emit_to") {
    auto label = target_label(call.args, command);
    if (!label) return std::move(label).take_error();
    // Only the main window holds grants, so every listener is in it: another label has none.
    if (*label != kMainWindowLabel) {
      reply_null(call);
      return {};
    }
  }
  services.events.emit(*event, payload_of(call.args));
  reply_null(call);
  return {};
}

}  // namespace

bool run_event_command(PluginServices& services, const std::string& command, PluginCall& call) {
  Status done;
  if (command == "listen") {
    done = listen(services, command, call);
  } else if (command == "unlisten") {
    done = unlisten(services, command, call);
  } else if (command == "emit" || command == "emit_to") {
    done = emit(services, command, call);
  } else {
    return false;
  }
  if (!done) reply_error(call, std::move(done).take_error());
  return true;
}

}  // namespace gleanary::shell

#include "shell/base/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

// The payload as JSON text: null when absent.
std::string payload_of(const PluginArgs& args) {
  auto payload = args.value("payload");
  return payload ? answer_text(**payload) : "null";
}

// The label emit_to addresses: a text, or an object with `label`.
Result<std::string> target_label(const PluginArgs& args) {
  constexpr const char* kExpected = "a label or an object with a label";
  TAKE_ARG(target, args.value("target"));
  if ((*target)->is_string()) return (*target)->get<std::string>();
  if (!(*target)->is_object()) return args.wrong_type("target", kExpected);
  const PluginArgs inner(**target, args.command());
  if (!inner.has("label")) return args.wrong_type("target", kExpected);
  return inner.text("label");
}

Status listen(PluginServices& services, const PluginArgs& args, PluginCall& call) {
  TAKE_ARG(event, args.text("event"));
  // Every listener hears its event wherever it was sent from; the target is only checked.
  TAKE_ARG(target, args.optional_object("target"));
  TAKE_ARG(kind, target->optional_text("kind"));
  TAKE_ARG(handler, args.rid("handler"));
  const std::uint64_t id = services.events.listen(call.view, *event, *handler);
  call.reply(std::to_string(id));
  return {};
}

Status unlisten(PluginServices& services, const PluginArgs& args, PluginCall& call) {
  TAKE_ARG(event, args.text("event"));
  TAKE_ARG(event_id, args.unsigned_number("eventId"));
  services.events.unlisten(*event, *event_id);
  reply_null(call);
  return {};
}

Status emit(PluginServices& services, const PluginArgs& args, PluginCall& call) {
  TAKE_ARG(event, args.text("event"));
  if (args.command() == "emit_to") {
    TAKE_ARG(label, target_label(args));
    // Only the main window holds grants, so every listener is in it: another label has none.
    if (*label != kMainWindowLabel) {
      reply_null(call);
      return {};
    }
  }
  services.events.emit(*event, payload_of(args));
  reply_null(call);
  return {};
}

}  // namespace

bool run_event_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const PluginArgs args(call.args, command);
  Status done;
  if (command == "listen") {
    done = listen(services, args, call);
  } else if (command == "unlisten") {
    done = unlisten(services, args, call);
  } else if (command == "emit" || command == "emit_to") {
    done = emit(services, args, call);
  } else {
    return false;
  }
  if (!done) reply_error(call, std::move(done).take_error());
  return true;
}

}  // namespace gleanary::shell

/*
 * Lets the page subscribe to events, end a subscription and emit events of its own. Each command
 * checks its arguments first and answers an error text for the first bad one, leaving the hub
 * untouched. Valid calls go to the shared EventHub, and listen answers the event id that unlisten
 * later needs.
 */
#include <fmt/format.h>

#include "shell/plugins.h"

namespace gleanary::shell {
namespace {

// The argument texts the application's own commands use.
Error arg_error(const json::Value& args, const std::string& command, const char* key,
                const char* expected) {
  // A key that is present but unusable gets the second text: a handler of "x" gives "invalid type:
  // expected u32".
  if (!args.contains(key)) {
    return make_error(fmt::format("command {} missing required key {}", command, key));
  }
  return make_error(fmt::format("invalid args `{}` for command `{}`: invalid type: expected {}",
                                key, command, expected));
}

std::optional<std::uint64_t> unsigned_arg(const json::Value& args, const char* key) {
  auto it = args.find(key);
  // Negative numbers, fractions and numeric strings such as "7" all count as no value.
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

bool run_event_command(PluginServices& services, const std::string& command, PluginCall& call) {
  // Anything but an object is treated as an empty one, so the checks below report a missing key.
  if (!call.args.is_object()) call.args = json::Value::object();
  const auto event = text_arg(call.args, "event");
  if (command == "listen") {
    const auto handler = unsigned_arg(call.args, "handler");
    if (!event) {
      call.reply(arg_error(call.args, command, "event", "a string"));
      return true;
    }
    // The hub stores 32 bits: 4294967295 passes, while 4294967296 would turn into 0 in the cast
    // below and name another callback.
    if (!handler || *handler > UINT32_MAX) {
      call.reply(arg_error(call.args, command, "handler", "u32"));
      return true;
    }
    const std::uint64_t id =
        services.events.listen(call.view, *event, static_cast<std::uint32_t>(*handler));
    // The decimal digits are already valid JSON, so no dump is needed.
    call.reply(std::to_string(id));
    return true;
  }
  if (command == "unlisten") {
    const auto event_id = unsigned_arg(call.args, "eventId");
    if (!event) {
      call.reply(arg_error(call.args, command, "event", "a string"));
      return true;
    }
    if (!event_id) {
      call.reply(arg_error(call.args, command, "eventId", "u64"));
      return true;
    }
    // An unknown pair removes nothing and still answers null.
    services.events.unlisten(*event, *event_id);
    call.reply(std::string("null"));
    return true;
  }
  if (command == "emit") {
    if (!event) {
      call.reply(arg_error(call.args, command, "event", "a string"));
      return true;
    }
    const auto payload = call.args.find("payload");
    // An event without a payload is delivered with null.
    services.events.emit(*event, payload == call.args.end() ? "null" : payload->dump());
    call.reply(std::string("null"));
    return true;
  }
  return false;
}

}  // namespace gleanary::shell

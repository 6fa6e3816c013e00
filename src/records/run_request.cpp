/*
 * Decodes a run request from JSON and encodes the answer and progress events back to it. A
 * ScrapperRequest nests its commands and an optional BrowserConfig, which may hold a ProxyConfig;
 * each level has its own deserialize that returns the filled record or the failure. For the
 * outgoing records, to_json builds the value and serialize writes it as text.
 */
#include "records/run_request.h"

#include "json/record_reader.h"
#include "json/writer.h"
#include "records/json_form.h"

namespace gleanary::records {
namespace {

// The order must follow ProxyType, because names and enumerators are converted by position: Socks4
// is 2 and entry 2 is "socks4".
const std::vector<std::string_view> kProxyTypeNames = {"http", "https", "socks4", "socks5"};

}  // namespace

std::string_view to_string(ProxyType type) { return kProxyTypeNames[static_cast<std::size_t>(type)]; }

Result<ProxyType> read_proxy_type(const json::Value& value) {
  return json::read_enum<ProxyType>(value, kProxyTypeNames);
}

Result<ProxyConfig> ProxyConfig::deserialize(const json::Value& value) {
  ProxyConfig p;
  return json::decoded(p, json::read_record(value, "ProxyConfig",
                                            {json::field("proxy_type", p.proxy_type, read_proxy_type),
                                             json::field("host", p.host), json::field("port", p.port)}));
}

Result<BrowserConfig> BrowserConfig::deserialize(const json::Value& value) {
  BrowserConfig b;
  return json::decoded(b, json::read_record(value, "BrowserConfig",
                                            {json::field("headless", b.headless),
                                             json::field("window_size", b.window_size),
                                             json::field("user_agent", b.user_agent),
                                             json::field("timeout", b.timeout), json::field("proxy", b.proxy)}));
}

Result<CommandExecution> CommandExecution::deserialize(const json::Value& value) {
  CommandExecution c;
  return json::decoded(c, json::read_record(value, "CommandExecution",
                                            {json::field("command_name", c.command_name),
                                             json::field("parameters", c.parameters), json::field("id", c.id)}));
}

Result<ScrapperRequest> ScrapperRequest::deserialize(const json::Value& value) {
  ScrapperRequest r;
  return json::decoded(r, json::read_record(value, "ScrapperRequest",
                                            {json::field("commands", r.commands),
                                             json::field("session_id", r.session_id),
                                             json::field("browser_config", r.browser_config)}));
}

json::Value ScrapperResponse::to_json() const {
  json::Value v = json::Value::object();
  v["success"] = success;
  v["message"] = message;
  // data can itself hold a JSON null, which comes out the same as no data at all.
  v["data"] = or_null(data);
  v["session_id"] = or_null(session_id);
  return v;
}

std::string ScrapperResponse::serialize() const { return json::write(to_json()); }

json::Value ScrapperProgress::to_json() const {
  json::Value v = json::Value::object();
  v["session_id"] = session_id;
  v["block_id"] = or_null(block_id);
  v["command_name"] = command_name;
  v["status"] = status;
  // Written as the caller set it; it is not derived from the two counters that follow.
  v["progress"] = progress;
  v["executed_commands"] = executed_commands;
  v["total_commands"] = total_commands;
  v["message"] = or_null(message);
  v["loop_start_block_id"] = or_null(loop_start_block_id);
  // or_null tests presence, not the value: a loop index of 0 is written as 0, and null appears
  // when no index is set.
  v["loop_index"] = or_null(loop_index);
  v["loop_total"] = or_null(loop_total);
  v["loop_value"] = or_null(loop_value);
  return v;
}

std::string ScrapperProgress::serialize() const { return json::write(to_json()); }

}  // namespace gleanary::records

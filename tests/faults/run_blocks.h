#pragma once
// Run requests for the harness as the page sends them: compiled blocks in a chain.
#include <string>

#include <nlohmann/json.hpp>

namespace gleanary::faults {

using Json = nlohmann::ordered_json;

// One compiled block; `next` empty ends the chain, `start` marks the first.
inline Json block(const std::string& name, const std::string& id, Json params,
                  const std::string& next, bool start) {
  params["__block_id"] = id;
  params["__execution_count"] = 1;
  params["__execution_path"] = start ? "" : "start -> " + id;
  Json nodes = Json::array();
  if (!next.empty()) nodes.push_back({{"targetId", next}, {"condition", "always"}});
  params["__flow_control"] = {{"hasNext", !next.empty()}, {"nextNodes", nodes}};
  return {{"command_name", name}, {"parameters", params}, {"id", id}};
}

// The harness line that starts `commands` as run `session_id` in a headless browser, without
// waiting for the answer before reading the next line.
inline std::string run_line(const Json& commands, const std::string& session_id) {
  Json request = {{"commands", commands},
                  {"session_id", session_id},
                  {"browser_config", {{"headless", true}, {"timeout", 3}}}};
  return "& execute_scrapper_commands " + Json{{"request", request}}.dump();
}

inline constexpr const char* kRunAnswer = "OK execute_scrapper_commands ";
inline constexpr const char* kProgressEvent = "EVENT scrapper-progress ";

}  // namespace gleanary::faults

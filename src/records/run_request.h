#pragma once
// One run of a workflow: the page's request, the answer and the progress events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::records {

enum class ProxyType { Http, Https, Socks4, Socks5 };

// "http", "https", "socks4", "socks5".
std::string_view to_string(ProxyType type);
// A variant text or a one-member object {"socks5":null}.
Result<ProxyType> read_proxy_type(const json::Value& value);

struct ProxyConfig {
  ProxyType proxy_type = ProxyType::Http;
  std::string host;
  std::uint16_t port = 0;

  static Result<ProxyConfig> deserialize(const json::Value& value);
};

struct BrowserConfig {
  bool headless = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;  // width, height
  std::optional<std::string> user_agent;
  std::optional<std::uint64_t> timeout;  // seconds
  std::optional<ProxyConfig> proxy;

  static Result<BrowserConfig> deserialize(const json::Value& value);
};

struct CommandExecution {
  std::string command_name;
  // Looked up by name only: the order of the keys is not kept.
  std::unordered_map<std::string, json::Value> parameters;
  std::optional<std::string> id;

  static Result<CommandExecution> deserialize(const json::Value& value);
};

struct ScrapperRequest {
  std::vector<CommandExecution> commands;
  std::optional<std::string> session_id;
  std::optional<BrowserConfig> browser_config;

  static Result<ScrapperRequest> deserialize(const json::Value& value);
};

struct ScrapperResponse {
  bool success = false;
  std::string message;
  std::optional<json::Value> data;
  std::optional<std::string> session_id;

  json::Value to_json() const;
  std::string serialize() const;
};

struct ScrapperProgress {
  std::string session_id;
  std::optional<std::string> block_id;
  std::string command_name;
  std::string status;  // "waiting", "running", "completed", "failed" or "cancelled"
  std::uint32_t progress = 0;
  std::uint64_t executed_commands = 0;
  std::uint64_t total_commands = 0;
  std::optional<std::string> message;
  std::optional<std::string> loop_start_block_id;
  std::optional<std::uint64_t> loop_index;
  std::optional<std::uint64_t> loop_total;
  std::optional<std::string> loop_value;

  json::Value to_json() const;
  std::string serialize() const;
};

}  // namespace gleanary::records

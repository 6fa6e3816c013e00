#include "webdriver/wire.h"

#include <fmt/format.h>

namespace gleanary::webdriver {

bool means_session_gone(std::string_view code) {
  return code == "invalid session id" || code == "no such window";
}

std::string error_text(std::string_view code, std::string_view message) {
  if (message.empty()) return std::string(code);
  if (code.empty() || message.substr(0, code.size()) == code) return std::string(message);
  return fmt::format("{}: {}", code, message);
}

WireReply decode_reply(const HttpReply& reply) {
  WireReply out;
  out.http_status = reply.status;
  json::Value body = json::Value::parse(reply.body, nullptr, false);
  const bool http_ok = reply.status >= 200 && reply.status < 300;
  if (body.is_discarded() || !body.is_object()) {
    out.error_text = http_ok ? "Invalid WebDriver response: not a JSON object"
                             : fmt::format("WebDriver server answered HTTP status {}",
                                           reply.status);
    return out;
  }
  auto value = body.find("value");
  const json::Value* payload = value != body.end() ? &*value : nullptr;
  const json::Value* error = nullptr;
  if (payload != nullptr && payload->is_object()) {
    auto it = payload->find("error");
    if (it != payload->end() && it->is_string()) error = &*it;
  }
  if (http_ok && error == nullptr) {
    out.ok = true;
    out.value = payload != nullptr ? *payload : json::Value();
    return out;
  }
  if (error == nullptr) {
    out.error_text = fmt::format("WebDriver server answered HTTP status {}", reply.status);
    return out;
  }
  out.error_code = error->get<std::string>();
  std::string message;
  auto it = payload->find("message");
  if (it != payload->end() && it->is_string()) message = it->get<std::string>();
  out.error_text = error_text(out.error_code, message);
  return out;
}

}  // namespace gleanary::webdriver

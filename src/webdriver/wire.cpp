/*
 * Turns a raw WebDriver reply into either a value or an error that callers can report. The body is
 * parsed first, then an `error` string is looked for inside "value"; the reply is good only when
 * there is none and the HTTP status is in the 200s.
 */
#include "webdriver/wire.h"

#include <fmt/format.h>

#include "json/text_parser.h"

namespace gleanary::webdriver {

// Compares the whole code, so it wants `error_code`; an `error_text` with a message after the code
// would not match.
bool means_session_gone(std::string_view code) {
  return code == "invalid session id" || code == "no such window";
}

std::string error_text(std::string_view code, std::string_view message) {
  if (message.empty()) return std::string(code);
  // substr stops at the end of the message, so one shorter than the code is simply unequal. Code
  // "no such window" with message "no such window: closed" gives the message alone.
  if (code.empty() || message.substr(0, code.size()) == code) return std::string(message);
  return fmt::format("{}: {}", code, message);
}

WireReply decode_reply(const HttpReply& reply) {
  WireReply out;
  out.http_status = reply.status;
  // Bounded like every JSON text read: a script's result comes from the page, which may
  // nest it arbitrarily deep.
  auto parsed = json::parse_text(reply.body);
  const bool http_ok = reply.status >= 200 && reply.status < 300;
  if (!parsed || !parsed->is_object()) {
    // A bad status outranks the parse failure: an HTML page sent with 502 is reported as HTTP
    // status 502.
    if (!http_ok) {
      out.error_text = fmt::format("WebDriver server answered HTTP status {}", reply.status);
    } else if (!parsed) {
      out.error_text = "Invalid WebDriver response: " + parsed.error();
    } else {
      out.error_text = "Invalid WebDriver response: not a JSON object";
    }
    return out;
  }
  json::Value& body = *parsed;
  auto value = body.find("value");
  const json::Value* payload = value != body.end() ? &*value : nullptr;
  const json::Value* error = nullptr;
  if (payload != nullptr && payload->is_object()) {
    auto it = payload->find("error");
    if (it != payload->end() && it->is_string()) error = &*it;
  }
  if (http_ok && error == nullptr) {
    out.ok = true;
    // An object without "value" still succeeds, with null as its value.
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

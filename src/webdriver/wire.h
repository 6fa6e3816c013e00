#pragma once
// Reading the W3C answer envelope {"value": ...} and the server's errors, whose `error` code
// and `message` reach the page; the stack trace is dropped.
#include <string>
#include <string_view>

#include "json/value.h"
#include "webdriver/transport.h"

namespace gleanary::webdriver {

struct WireReply {
  long http_status = 0;
  bool ok = false;
  json::Value value;       // the answer's "value" when ok
  std::string error_code;  // the W3C code ("no such element") when the server sent one
  std::string error_text;  // what callers report when not ok
};

WireReply decode_reply(const HttpReply& reply);

// True for the codes after which no request of the session can succeed as it stands: the
// session is gone ("invalid session id", also when the browser died) or its window is.
bool means_session_gone(std::string_view code);

// "{code}: {message}", or the message alone when it already begins with the code (the driver
// usually repeats it there).
std::string error_text(std::string_view code, std::string_view message);

}  // namespace gleanary::webdriver

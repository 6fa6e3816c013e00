/*
 * Plays the driver's side of a session: the handler picks an answer from the method and target of
 * each request, and a helper builds error bodies in the W3C shape. The scripted answers are public
 * fields read when a request arrives, so a test can change them between calls. Afterwards the
 * recorded requests can be filtered by method and target.
 */
#pragma once
// A scripted WebDriver server on loopback for the session tests that need no browser: it
// answers New Session with session "s1" (or a scripted error first), and null to the rest.
#include <atomic>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace gleanary::testing {

// Both texts are pasted into the JSON as they are, so they must already be valid inside a JSON
// string, with quotes and backslashes escaped.
inline HttpResponse w3c_error(int status, const std::string& code,
                              const std::string& message = "it broke") {
  return {status, "application/json",
          R"({"value":{"error":")" + code + R"(","message":")" + message +
              R"(","stacktrace":"#0 0x1"}})"};
}

class FakeWebDriver {
 public:
  std::vector<HttpResponse> new_session_errors;  // answered first, in order
  HttpResponse implicit_answer{200, "application/json", R"({"value":null})"};
  HttpResponse url_answer{200, "application/json", R"({"value":"about:blank"})"};
  HttpResponse delete_answer{200, "application/json", R"({"value":null})"};

  LoopbackServer server{[this](const HttpRequest& r) { return answer(r); }};

  std::string url() const { return "http://localhost:" + std::to_string(server.port()); }
  std::vector<HttpRequest> requests_to(const std::string& method, const std::string& target) {
    std::vector<HttpRequest> found;
    for (auto& r : server.requests()) {
      if (r.method == method && r.target == target) found.push_back(r);
    }
    return found;
  }

 private:
  HttpResponse answer(const HttpRequest& r) {
    if (r.method == "POST" && r.target == "/session") {
      // Counts every New Session request: with two scripted errors, requests 0 and 1 get them and
      // request 2 opens the session.
      int n = new_sessions_++;
      if (n < static_cast<int>(new_session_errors.size())) return new_session_errors[n];
      return {200, "application/json", R"({"value":{"sessionId":"s1","capabilities":{}}})"};
    }
    // Told apart by the body, since both kinds of timeout request share one target; those that
    // name pageLoad fall through to the plain null answer.
    if (r.target == "/session/s1/timeouts" && r.body.find("pageLoad") == std::string::npos) {
      return implicit_answer;
    }
    if (r.target == "/session/s1/url" && r.method == "GET") return url_answer;
    if (r.method == "DELETE") return delete_answer;
    return {200, "application/json", R"({"value":null})"};
  }

  std::atomic<int> new_sessions_{0};
};

}  // namespace gleanary::testing

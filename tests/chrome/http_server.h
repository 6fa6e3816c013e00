#pragma once
// A loopback HTTP server on an ephemeral port that answers GETs from a table (404 for any
// other path), for the driver-download tests.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "support/loopback_server.h"

namespace gleanary::chrome_test {

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  testing::HttpResponse::Framing framing = testing::HttpResponse::Framing::kLength;
  std::uint64_t announced_length = 0;
};

class HttpServer {
 public:
  explicit HttpServer(testing::LoopbackServer::Address address = testing::LoopbackServer::Address::kIpv4)
      : server_([this](const testing::HttpRequest& request) { return answer(request); }, 0, address) {}

  std::string url(const std::string& path) const { return server_.url(path); }
  std::uint64_t body_bytes_sent() const { return server_.body_bytes_sent(); }
  void set(const std::string& path, HttpAnswer answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    answers_[path] = std::move(answer);
  }

 private:
  testing::HttpResponse answer(const testing::HttpRequest& request) {
    HttpAnswer a{404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"};
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (auto it = answers_.find(request.target); it != answers_.end()) a = it->second;
    }
    return {a.status, a.content_type, std::move(a.body), a.framing, a.announced_length};
  }

  std::mutex mutex_;
  std::map<std::string, HttpAnswer> answers_;
  testing::LoopbackServer server_;  // last: stops before the table goes
};

}  // namespace gleanary::chrome_test

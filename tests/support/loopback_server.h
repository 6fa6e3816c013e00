#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the browser tests: fixture pages, a scripted fake
// WebDriver server, a fake remote-debugging endpoint and a recording HTTP proxy. Every
// connection gets its own thread; connections are kept alive until the client closes them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gleanary::testing {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: a path, or an absolute URL when we act as a proxy
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
};

class LoopbackServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Listens on `port` (0: any free port). Throws when the port cannot be bound.
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0);
  ~LoopbackServer();  // stops listening, closes connections and joins every thread
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const;

  std::vector<HttpRequest> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 that nothing listens on right now.
std::uint16_t free_port();

}  // namespace gleanary::testing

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
  // How the body's end is told; the download-limit tests need lengths that are false or absent.
  enum class Framing {
    kLength,     // Content-Length of the body; the connection stays open
    kAnnounced,  // Content-Length `announced_length`; the body follows only when the client
                 // still listens 10 s later (one that refuses it hangs up first), then close
    kClose,      // no length: the body ends when the connection closes
    kChunked,    // chunked transfer coding, no length
  };
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  Framing framing = Framing::kLength;
  std::uint64_t announced_length = 0;
};

class LoopbackServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  enum class Address { kIpv4, kIpv6 };  // 127.0.0.1 or [::1]

  // Listens on `port` (0: any free port). Throws when the port cannot be bound.
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0, Address address = Address::kIpv4);
  ~LoopbackServer();  // stops listening, closes connections and joins every thread
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const;

  std::vector<HttpRequest> requests() const;
  int connections() const { return connections_.load(); }
  // Body bytes handed to the kernel so far, over all answers.
  std::uint64_t body_bytes_sent() const { return body_bytes_sent_.load(); }

 private:
  void accept_loop();
  void serve(int fd);
  bool send_response(int fd, const HttpResponse& response);  // false: close the connection
  bool send_body(int fd, const std::string& bytes);

  Handler handler_;
  Address address_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::uint64_t> body_bytes_sent_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 that nothing listens on right now.
std::uint16_t free_port();

// Whether this machine lets a server listen on [::1].
bool ipv6_loopback_available();

}  // namespace gleanary::testing

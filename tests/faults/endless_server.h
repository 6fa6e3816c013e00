#pragma once
// A loopback HTTP server for download limits: fixed bodies by path, and for every other path
// a 200 answer without a length whose body never ends (zeros until the client hangs up).
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace gleanary::faults {

class EndlessServer {
 public:
  explicit EndlessServer(std::map<std::string, std::string> fixed);
  ~EndlessServer();
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;

  std::string url(const std::string& path) const;
  // Body bytes sent on endless answers so far.
  std::uint64_t streamed() const { return streamed_.load(); }

 private:
  void accept_loop();
  void serve(int fd);

  std::map<std::string, std::string> fixed_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> streamed_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace gleanary::faults

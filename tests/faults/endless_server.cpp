/*
 * Serves HTTP on loopback, one request per connection. An acceptor thread polls the listening
 * socket and starts a worker thread per client; the worker looks the request path up in the fixed
 * bodies and otherwise streams zeros. The stop flag, shared by all threads, ends both the accept
 * loop and the streams, so the destructor can join them.
 */
#include "faults/endless_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace gleanary::faults {

EndlessServer::EndlessServer(std::map<std::string, std::string> fixed) : fixed_(std::move(fixed)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port stays 0, so bind picks a free one and getsockname reads it back into addr.
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

EndlessServer::~EndlessServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The acceptor goes first: it alone adds to workers_, so the list no longer changes while it is
  // walked.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listen_fd_);
}

std::string EndlessServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void EndlessServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms timeout lets the loop look at stopping_ even when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // With MSG_NOSIGNAL a client that hung up gives an error here instead of a SIGPIPE that would
    // end the test process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void EndlessServer::serve(int fd) {
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    request.append(chunk, static_cast<std::size_t>(n));
  }
  const auto first_space = request.find(' ');
  // For "GET /index.json HTTP/1.1" the spaces are at 3 and 15, so this takes 11 characters from 4:
  // "/index.json".
  const std::string path =
      request.substr(first_space + 1, request.find(' ', first_space + 1) - first_space - 1);
  if (auto found = fixed_.find(path); found != fixed_.end()) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(found->second.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(fd, head.data(), head.size()) &&
        send_all(fd, found->second.data(), found->second.size());
  } else {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n";
    static const std::string zeros(1 << 16, '\0');
    // Only chunks sent whole, 65536 bytes each, are counted; the one cut off by a hang-up is not.
    if (send_all(fd, head.data(), head.size())) {
      while (!stopping_ && send_all(fd, zeros.data(), zeros.size())) streamed_ += zeros.size();
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace gleanary::faults

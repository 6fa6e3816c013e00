/*
 * Answers HTTP requests from test clients over blocking sockets. The constructor binds a port and
 * starts the accept thread, which gives each connection a thread running serve(): that loop parses
 * a request, records it, calls the handler and writes the answer until either side ends the
 * connection. The mutex guards the recorded requests and the open descriptors, while the counters
 * and the stop flag are atomics. Shutdown has a fixed order: the accept thread ends first, then
 * the remaining connections are woken, then their threads are joined.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace gleanary::testing {
namespace {

// Other statuses still get a phrase: 400 goes out as "HTTP/1.1 400 Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Returns a listening descriptor that the caller must close, or -1 with nothing left open.
// `*bound` is written only on success and holds the real port, which for port 0 is the one the
// kernel picked.
int bind_listener(std::uint16_t port, std::uint16_t* bound,
                  LoopbackServer::Address address = LoopbackServer::Address::kIpv4) {
  const bool v6 = address == LoopbackServer::Address::kIpv6;
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    a->sin6_addr = in6addr_loopback;
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return fd;
}

// Reads until `buffer` holds a full request; false when the peer closed or went quiet.
bool read_request(int fd, std::string& buffer, HttpRequest& out) {
  auto fill = [&]() {
    char chunk[8192];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  size_t head_end;
  // The buffer may already hold bytes of this request left by the previous call, so it is searched
  // before the first recv.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return false;
  }
  std::string head = buffer.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t sp1 = request_line.find(' ');
  size_t sp2 = request_line.find(' ', sp1 + 1);
  out = HttpRequest{};
  out.method = request_line.substr(0, sp1);
  out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    // The last header has no line break of its own because `head` was cut at the blank line.
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      size_t start = line.find_first_not_of(' ', colon + 1);
      out.headers[name] = start == std::string::npos ? "" : line.substr(start);
    }
    pos = next + 2;
  }
  // Without a Content-Length the body counts as empty, so a plain GET is complete at its blank
  // line.
  size_t length = 0;
  if (auto it = out.headers.find("content-length"); it != out.headers.end()) {
    length = std::stoul(it->second);
  }
  // With 40 bytes before the blank line and a length of 5, the body starts at 44 and the buffer
  // must hold 49 bytes.
  size_t body_start = head_end + 4;
  while (buffer.size() < body_start + length) {
    if (!fill()) return false;
  }
  out.body = buffer.substr(body_start, length);
  // Bytes past the body belong to the next request on this connection and stay for the next call.
  buffer.erase(0, body_start + length);
  return true;
}

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE would end the
    // whole test process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Waits up to `ms` for the peer to close its end; true when it did.
bool peer_hangs_up(int fd, int ms) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char c;
  // Readable can mean either pending bytes or end of stream. The peek tells them apart without
  // consuming anything: 0 is a close.
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 ||
         ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

}  // namespace

// The port is released again before returning, so another process can take it before the caller
// binds it.
std::uint16_t free_port() {
  std::uint16_t port = 0;
  int fd = bind_listener(0, &port);
  if (fd < 0) throw std::runtime_error("no free port");
  ::close(fd);
  return port;
}

bool ipv6_loopback_available() {
  std::uint16_t port = 0;
  int fd = bind_listener(0, &port, LoopbackServer::Address::kIpv6);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

LoopbackServer::LoopbackServer(Handler handler, std::uint16_t port, Address address)
    : handler_(std::move(handler)), address_(address) {
  listen_fd_ = bind_listener(port, &port_, address);
  if (listen_fd_ < 0) throw std::runtime_error("cannot listen on port " + std::to_string(port));
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The flag is set before the shutdown so that the accept call it wakes sees `stopping_` and leaves
// the loop.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // After this join nothing adds descriptors or threads, so `threads_` can be walked below without
  // the lock.
  acceptor_.join();
  ::close(listen_fd_);
  {
    std::lock_guard lock(mutex_);
    // Shutting down, not closing, wakes a blocked recv while serve() still owns the descriptor and
    // closes it itself.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined outside the lock, because serve() takes the mutex on its way out and would otherwise
  // deadlock.
  for (auto& thread : threads_) thread.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  const char* host = address_ == Address::kIpv6 ? "[::1]" : "127.0.0.1";
  return "http://" + std::string(host) + ":" + std::to_string(port_) + path;
}

std::vector<HttpRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    ++connections_;
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::string buffer;
  HttpRequest request;
  while (!stopping_ && read_request(fd, buffer, request)) {
    {
      // Recorded before the handler runs, so a client holding its answer can already find its
      // request in requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    // The handler runs without the lock and may be called from several connection threads at once.
    if (!send_response(fd, handler_(request))) break;
  }
  // Removal and close share one lock, so the destructor cannot shut down a descriptor number that
  // was closed and reused.
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

// Counts a piece only once all of it was sent: 150000 bytes go as 65536, 65536 and 18928.
bool LoopbackServer::send_body(int fd, const std::string& bytes) {
  constexpr size_t kPiece = 1 << 16;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    size_t n = std::min(kPiece, bytes.size() - at);
    if (!send_all(fd, bytes.data() + at, n)) return false;
    body_bytes_sent_ += n;
  }
  return true;
}

bool LoopbackServer::send_response(int fd, const HttpResponse& response) {
  using Framing = HttpResponse::Framing;
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                     "\r\nContent-Type: " + response.content_type + "\r\n";
  switch (response.framing) {
    case Framing::kLength: head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n"; break;
    case Framing::kAnnounced: head += "Content-Length: " + std::to_string(response.announced_length) + "\r\n"; break;
    case Framing::kClose: head += "Connection: close\r\n"; break;
    case Framing::kChunked: head += "Transfer-Encoding: chunked\r\n"; break;
  }
  head += "\r\n";
  if (!send_all(fd, head.data(), head.size())) return false;
  switch (response.framing) {
    case Framing::kLength:
      return send_body(fd, response.body);
    case Framing::kAnnounced:
      if (!peer_hangs_up(fd, 10'000)) send_body(fd, response.body);
      return false;
    case Framing::kClose:
      send_body(fd, response.body);
      return false;
    case Framing::kChunked: {
      constexpr size_t kChunk = 1 << 16;
      // Each chunk is its size in hex, the data and a line break; a 70000-byte body gives sizes
      // "10000" and "1170". Only the data passes through send_body(), so the framing is not
      // counted.
      for (size_t at = 0; at < response.body.size(); at += kChunk) {
        std::string piece = response.body.substr(at, kChunk);
        char size_line[32];
        int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
        if (!send_all(fd, size_line, static_cast<size_t>(len)) || !send_body(fd, piece) ||
            !send_all(fd, "\r\n", 2)) {
          return false;
        }
      }
      return send_all(fd, "0\r\n\r\n", 5);
    }
  }
  return false;
}

}  // namespace gleanary::testing

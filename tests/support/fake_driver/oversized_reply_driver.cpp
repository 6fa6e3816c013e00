// A stand-in ChromeDriver: serves just enough WebDriver on 127.0.0.1, at the port given as
// --port=N, for a run to get its browser session, and answers the first navigation with a
// JSON string of GLEANARY_FAKE_REPLY_BYTES bytes (8 GiB when unset), sent as it is made and
// never held. Every later request is answered at once with a null value.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<bool> oversized_sent{false};

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_json(int fd, const std::string& body) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return send_all(fd, head.data(), head.size()) && send_all(fd, body.data(), body.size());
}

std::uint64_t oversized_bytes() {
  const char* text = std::getenv("GLEANARY_FAKE_REPLY_BYTES");
  return text ? std::strtoull(text, nullptr, 10) : (std::uint64_t{8} << 30);
}

// Without a length, ended by closing: the client reads until it has had enough.
void send_oversized(int fd) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n"
      "{\"value\":\"";
  if (!send_all(fd, head.data(), head.size())) return;
  const std::string chunk(1 << 20, 'a');
  for (std::uint64_t left = oversized_bytes(); left > 0;) {
    const std::size_t size = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    if (!send_all(fd, chunk.data(), size)) return;
    left -= size;
  }
  send_all(fd, "\"}", 2);
}

// One request: its first line, after its body has been read. Empty when the client is gone.
std::string next_request(int fd, std::string& pending) {
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    pending.append(buf, static_cast<std::size_t>(n));
  }
  const std::string head = pending.substr(0, end);
  std::size_t length = 0;
  if (auto at = head.find("Content-Length:"); at != std::string::npos) {
    length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
  }
  while (pending.size() < end + 4 + length) {
    char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    pending.append(buf, static_cast<std::size_t>(n));
  }
  pending.erase(0, end + 4 + length);
  return head.substr(0, head.find("\r\n"));
}

void serve(int fd) {
  std::string pending;
  for (;;) {
    const std::string line = next_request(fd, pending);
    if (line.empty()) break;
    const bool ok = [&] {
      if (line.rfind("POST /session ", 0) == 0) {
        return send_json(fd, R"({"value":{"sessionId":"fake","capabilities":{}}})");
      }
      if (line.rfind("POST /session/fake/url ", 0) == 0 && !oversized_sent.exchange(true)) {
        send_oversized(fd);
        return false;
      }
      return send_json(fd, R"({"value":null})");
    }();
    if (!ok) break;
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--port=", 7) == 0) port = std::atoi(argv[i] + 7);
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (port <= 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0) {
    return 1;
  }
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) std::thread(serve, fd).detach();
  }
}

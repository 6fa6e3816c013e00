/*
 * Tests a port by binding and listening on loopback, and walks the driver's range with that test.
 * The socket is closed before the answer is given, so the answer holds only for that moment.
 */
#include "chrome/port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gleanary::chrome {

bool port_is_free(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A port whose last connection is in TIME_WAIT is free for the driver, which reuses it.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
  close(fd);
  return ok;
}

std::optional<std::uint16_t> find_free_driver_port(std::uint16_t from) {
  constexpr unsigned kCount = kLastDriverPort - kFirstDriverPort + 1;
  // A `from` outside the range begins at the first port. For 9598 start is 83, and the 85 ports
  // are tried as 9598, 9599, then 9515 up to 9597.
  const unsigned start = from < kFirstDriverPort || from > kLastDriverPort ? 0 : from - kFirstDriverPort;
  for (unsigned i = 0; i < kCount; ++i) {
    const auto port = static_cast<std::uint16_t>(kFirstDriverPort + (start + i) % kCount);
    if (port_is_free(port)) return port;
  }
  return std::nullopt;
}

}  // namespace gleanary::chrome

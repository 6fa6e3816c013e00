#pragma once
// The free-port probe for the driver.
#include <cstdint>
#include <optional>

namespace gleanary::chrome {

inline constexpr std::uint16_t kFirstDriverPort = 9515;
inline constexpr std::uint16_t kLastDriverPort = 9599;

// True when a listening socket on 127.0.0.1:port can be opened (it is closed again at once).
bool port_is_free(std::uint16_t port);

// The first free port from `from` to kLastDriverPort, then on from kFirstDriverPort; every
// port of the range is tried once.
std::optional<std::uint16_t> find_free_driver_port(std::uint16_t from = kFirstDriverPort);

}  // namespace gleanary::chrome

#pragma once
// The perfect-hash arithmetic shared by the build-time embedder and the run-time lookup:
// SipHash-1-3 (128-bit) of a path under a table key, split into the three numbers that pick
// a displacement pair and a slot.
#include <cstdint>
#include <string_view>

namespace gleanary::shell {

struct PathHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

// SipHash-1-3 with 128-bit output, keys k0 = 0 and k1 = `key`, over the path's bytes.
PathHashes hash_path(std::string_view path, std::uint64_t key);

// (d1 * f1 + d2 + f2) mod 2^32.
inline std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1,
                              std::uint32_t d2) {
  return d1 * f1 + d2 + f2;
}

}  // namespace gleanary::shell

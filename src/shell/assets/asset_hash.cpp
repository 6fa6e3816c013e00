#include "shell/assets/asset_hash.h"

namespace gleanary::shell {
namespace {

// Written out rather than taken from the crypto library: fetching its MAC at start-up loads
// the library's provider machinery, about 2 MB kept resident for the life of the window.

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }

  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();  // c = 1
    v0 ^= m;
  }

  std::uint64_t squeeze() {
    for (int i = 0; i < 3; ++i) round();  // d = 3
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t read_le64(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

PathHashes hash_path(std::string_view path, std::uint64_t key) {
  const std::uint64_t k0 = 0;
  const std::uint64_t k1 = key;
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};

  const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
  const std::size_t whole = path.size() - path.size() % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(read_le64(bytes + i, 8));
  s.absorb((static_cast<std::uint64_t>(path.size()) << 56) |
           read_le64(bytes + whole, path.size() - whole));

  s.v2 ^= 0xee;
  const std::uint64_t h1 = s.squeeze();
  s.v1 ^= 0xdd;
  const std::uint64_t h2 = s.squeeze();
  return PathHashes{static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1),
                    static_cast<std::uint32_t>(h2)};
}

}  // namespace gleanary::shell

/*
 * Hashes a path with OpenSSL's SipHash and cuts the 16-byte result into the three numbers of
 * PathHashes. The key and the output both pass through the little-endian helpers, so the numbers
 * do not depend on the machine's byte order. A table is searchable only with the same key and the
 * same cut it was built with.
 */
#include "shell/asset_hash.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdlib>

namespace gleanary::shell {
namespace {

// Starts at the highest byte so that p[0] ends lowest: bytes 01 02 followed by zeros give 0x0201.
std::uint64_t read_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void write_le64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

EVP_MAC* siphash_mac() {
  // Fetched once; the algorithm object is immutable and shared between threads.
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  return mac;
}

}  // namespace

PathHashes hash_path(std::string_view path, std::uint64_t key) {
  // The 16-byte key is two little-endian halves, the first zero and the second the caller's key.
  std::array<unsigned char, 16> k{};
  write_le64(k.data(), 0);
  write_le64(k.data() + 8, key);

  size_t size = 16;
  unsigned int c_rounds = 1;
  unsigned int d_rounds = 3;
  // The array holds pointers to the three locals above, so they must stay alive until EVP_MAC_init
  // has read them.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };

  std::array<unsigned char, 16> out{};
  size_t out_len = 0;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(siphash_mac());
  const bool ok = ctx != nullptr && EVP_MAC_init(ctx, k.data(), k.size(), params) == 1 &&
                  EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(path.data()),
                                 path.size()) == 1 &&
                  EVP_MAC_final(ctx, out.data(), &out_len, out.size()) == 1 && out_len == 16;
  // Reached on success and failure alike, since the && chain stops at the first failed step
  // without leaving the function.
  EVP_MAC_CTX_free(ctx);
  // Only a broken crypto library gets here; a lookup that cannot hash cannot serve anything.
  if (!ok) std::abort();

  const std::uint64_t h1 = read_le64(out.data());
  const std::uint64_t h2 = read_le64(out.data() + 8);
  // The upper half of h2 is not used.
  return PathHashes{static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1),
                    static_cast<std::uint32_t>(h2)};
}

}  // namespace gleanary::shell

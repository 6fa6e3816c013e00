/*
 * Converts between bytes and padded Base64 using OpenSSL's block functions, writing straight into
 * strings sized beforehand. Encoding goes through append_base64, and decoding trims the bytes that
 * padding stands for.
 */
#include "common/base64.h"

#include <openssl/evp.h>

namespace gleanary {

void append_base64(std::string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  // The encoder also writes a closing NUL, which lands on the string's own terminator.
  out.resize(at + base64_length(bytes.size()));
  // Writing starts at the old end: 4 bytes appended to a text of 2 take 8 characters, for 10 in
  // all.
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(at + static_cast<std::size_t>(n));
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes; drop them.
  std::size_t len = static_cast<std::size_t>(n);
  // "TWE=" decodes to 3 bytes and keeps 2; "TQ==" loses one here and one below, keeping 1.
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

}  // namespace gleanary

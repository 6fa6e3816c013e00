/*
 * Checks UTF-8 strictly and repairs it where asked. validate_utf8 stops at the first bad sequence
 * and reports its position and length; lossy_utf8 calls it again on the remainder after each
 * replacement.
 */
#include "common/utf8.h"

#include <algorithm>

#include <fmt/format.h>

namespace gleanary {

std::string Utf8Error::message() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::optional<Utf8Error> validate_utf8(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // cannot lead.
    if (c >= 0xC2 && c <= 0xDF) width = 2;
    else if (c >= 0xE0 && c <= 0xEF) width = 3;
    else if (c >= 0xF0 && c <= 0xF4) width = 4;
    else return Utf8Error{i, 1};

    // The error length counts the lead byte and every continuation byte that was valid
    // before the sequence broke, the way the standard decoders count it.
    auto cont_ok = [&](std::size_t k) -> bool {
      unsigned char x = b[i + k];
      if (k == 1) {
        // The second byte is narrowed to shut out overlong forms (E0, F0), surrogates (ED) and
        // values past U+10FFFF (F4).
        if (c == 0xE0) return x >= 0xA0 && x <= 0xBF;
        if (c == 0xED) return x >= 0x80 && x <= 0x9F;
        if (c == 0xF0) return x >= 0x90 && x <= 0xBF;
        if (c == 0xF4) return x >= 0x80 && x <= 0x8F;
      }
      return x >= 0x80 && x <= 0xBF;
    };
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return Utf8Error{i, std::nullopt};
      // For E2 82 41 the break comes at k = 2, so two bytes are bad and 41 is read afresh.
      if (!cont_ok(k)) return Utf8Error{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    auto bad = validate_utf8(bytes);
    if (!bad) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, bad->valid_up_to));
    out.append("\xEF\xBF\xBD");
    // Without an error length the text ended mid-sequence, so everything left is skipped.
    std::size_t skip = bad->valid_up_to + bad->error_len.value_or(bytes.size() - bad->valid_up_to);
    bytes.remove_prefix(std::min(skip, bytes.size()));
  }
  return out;
}

}  // namespace gleanary

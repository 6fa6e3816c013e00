/*
 * Copies valid stretches unchanged and puts one U+FFFD in place of each bad sequence.
 */
#include "chrome/display.h"

#include <algorithm>

#include "common/utf8.h"

namespace gleanary::chrome {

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
    // Without an error_len the whole rest of the input goes under one U+FFFD.
    std::size_t skip = bad->valid_up_to + bad->error_len.value_or(bytes.size() - bad->valid_up_to);
    bytes.remove_prefix(std::min(skip, bytes.size()));
  }
  return out;
}

}  // namespace gleanary::chrome

#include "shell/resources/image_header.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace gleanary::shell {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

std::optional<DeclaredSize> positive(long long width, long long height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return DeclaredSize{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)};
}

// Moves `at` past the next `c`, skipping /* comments */ the way the XPM loader does (a '/'
// not opening a comment takes the character after it along).
bool seek_char(std::string_view text, std::size_t& at, char c) {
  while (at < text.size()) {
    const char b = text[at++];
    if (b == '/' && c != '/') {
      if (at >= text.size()) return false;
      if (text[at++] == '*') {
        const std::size_t end = text.find("*/", at);
        if (end == std::string_view::npos) return false;
        at = end + 2;
      }
    } else if (b == c) {
      return true;
    }
  }
  return false;
}

// The first string after the token "XPM" and the '{' is "width height colours chars ...".
std::optional<DeclaredSize> xpm_size(std::string_view text) {
  std::size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(" \t\n\r\f\v", at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = std::min(text.find_first_of(" \t\n\r\f\v", at), text.size());
    const bool found = text.substr(at, end - at) == "XPM";
    at = end;
    if (found) break;
  }
  if (!seek_char(text, at, '{') || !seek_char(text, at, '"')) return std::nullopt;
  const std::size_t close = text.find('"', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string values(text.substr(at, close - at));
  long long width = 0, height = 0;
  if (std::sscanf(values.c_str(), "%lld %lld", &width, &height) != 2) return std::nullopt;
  return positive(width, height);
}

}  // namespace

std::optional<DeclaredSize> declared_size(std::string_view bytes) {
  // The loader is chosen by the content type guessed from the same magic.
  if (starts_with(bytes, "/* XPM")) return xpm_size(bytes);
  return std::nullopt;
}

std::optional<std::string_view> icns_large_picture(std::string_view bytes) {
  auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  if (!starts_with(bytes, "icns") || bytes.size() < 8) return std::nullopt;
  const std::size_t total = be32(4);
  if (total > bytes.size() || total < 8) return std::nullopt;
  std::optional<std::string_view> picture;
  // Blocks as the loader walks them; the last 256- or 512-pixel block is the one it decodes.
  for (std::size_t at = 8; at + 8 <= total;) {
    const std::size_t length = be32(at + 4);
    if (length > total - at) break;
    const std::string_view type = bytes.substr(at, 4);
    if (length >= 8 && (type == "ic08" || type == "ic09")) picture = bytes.substr(at + 8, length - 8);
    if (length == 0) break;
    at += length;
  }
  return picture;
}

}  // namespace gleanary::shell

#pragma once
// What must be read from an image's bytes before a pixbuf loader sees them. The XPM loader
// tells its size only once it has decoded every pixel; the Apple icon loader hands its large
// picture, in any format, to a loader of its own that nothing limits. Every other loader the
// bytes can reach reports the size from its header before it makes pixels (the XBM and
// QuickTime loaders cannot be reached at all: no content type guessed from bytes leads there).
#include <cstdint>
#include <optional>
#include <string_view>

namespace gleanary::shell {

struct DeclaredSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The size an XPM declares, read as its loader reads it; nullopt for any other format, and for
// a header its loader refuses anyway before making pixels.
std::optional<DeclaredSize> declared_size(std::string_view bytes);

// The picture an Apple icon's loader decodes through a loader of its own (its 256 or 512
// pixel block); nullopt for other bytes and icons without one.
std::optional<std::string_view> icns_large_picture(std::string_view bytes);

}  // namespace gleanary::shell

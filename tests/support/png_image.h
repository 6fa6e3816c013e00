#pragma once
// A PNG decoded to 8-bit RGBA rows, for reading the colours of a window screenshot.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gleanary::testing {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, row by row

  Rgba at(int x, int y) const;
};

// None when the bytes are not a PNG.
std::optional<PngImage> decode_png(const std::string& bytes);

}  // namespace gleanary::testing

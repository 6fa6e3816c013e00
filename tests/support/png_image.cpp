/*
 * Decodes PNG bytes to RGBA through libpng's simplified API and looks up single pixels.
 */
#include "support/png_image.h"

#include <png.h>

namespace gleanary::testing {

Rgba PngImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // At width 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::optional<PngImage> decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Must precede PNG_IMAGE_SIZE, which depends on it; at() relies on four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  PngImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace gleanary::testing

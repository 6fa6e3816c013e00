#include "shell/resources/image_resource.h"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace gleanary::shell {

ImageResource::ImageResource(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {
  if (!gdk_pixbuf_get_has_alpha(pixbuf_)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf_, FALSE, 0, 0, 0);
    g_object_unref(pixbuf_);
    pixbuf_ = with_alpha;
  }
}

ImageResource::~ImageResource() { g_object_unref(pixbuf_); }

int ImageResource::width() const { return gdk_pixbuf_get_width(pixbuf_); }

int ImageResource::height() const { return gdk_pixbuf_get_height(pixbuf_); }

std::string ImageResource::rgba() const {
  const int w = width(), h = height();
  const int stride = gdk_pixbuf_get_rowstride(pixbuf_);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf_);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::string out;
  out.reserve(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    out.append(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * stride, row);
  }
  return out;
}

Result<GdkPixbuf*> decode_image(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), &error);
  // A loader is closed once whatever happened; a failed write already holds the reason.
  read = gdk_pixbuf_loader_close(loader, read ? &error : nullptr) && read;
  if (!read) {
    std::string text = fmt::format("failed to decode image: {}",
                                   error ? error->message : "unknown format");
    if (error) g_error_free(error);
    g_object_unref(loader);
    return make_error(std::move(text));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  if (!pixbuf) return make_error("failed to decode image: no image in the data");
  return pixbuf;
}

Result<GdkPixbuf*> pixbuf_from_rgba(std::string rgba, int width, int height) {
  if (width <= 0 || height <= 0) {
    return make_error(fmt::format("invalid image size {}x{}", width, height));
  }
  const std::size_t expected = static_cast<std::size_t>(width) * height * 4;
  if (rgba.size() != expected) {
    return make_error(fmt::format("invalid image: {}x{} pixels need {} rgba bytes, got {}",
                                  width, height, expected, rgba.size()));
  }
  GBytes* data = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(data, GDK_COLORSPACE_RGB, TRUE, 8, width,
                                                height, width * 4);
  g_bytes_unref(data);
  return pixbuf;
}

}  // namespace gleanary::shell

/*
 * Turns image bytes or raw RGBA into a GdkPixbuf and refuses sizes past the limits before the
 * pixels are made. decode_image first asks what the bytes themselves declare, then feeds them in
 * pieces to a pixbuf loader whose size signal can stop it. Both steps report through a SizeCheck
 * that the loader's callback fills in. The resulting reference passes to the caller, and an
 * ImageResource takes one over and keeps it as RGBA.
 */
#include "shell/resources/image_resource.h"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string_view>

#include "shell/base/page_limits.h"
#include "shell/resources/image_header.h"

namespace gleanary::shell {

ImageResource::ImageResource(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {
  if (!gdk_pixbuf_get_has_alpha(pixbuf_)) {
    // FALSE means no colour is turned transparent, so the added alpha is opaque everywhere. rgba()
    // relies on the four bytes per pixel this gives.
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf_, FALSE, 0, 0, 0);
    g_object_unref(pixbuf_);
    pixbuf_ = with_alpha;
  }
}

ImageResource::~ImageResource() { g_object_unref(pixbuf_); }

int ImageResource::width() const { return gdk_pixbuf_get_width(pixbuf_); }

int ImageResource::height() const { return gdk_pixbuf_get_height(pixbuf_); }

// A row in memory may be longer than its pixels: at width 3 the pixels take 12 bytes, while the
// stride may be larger. Each row is therefore copied by itself, starting at y × stride.
std::string ImageResource::rgba() const {
  const int w = width(), h = height();
  const int stride = gdk_pixbuf_get_rowstride(pixbuf_);
  // Reading this way makes no copy, even for a pixbuf built over read-only bytes as in
  // pixbuf_from_rgba; asking for writable pixels would.
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf_);
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::string out;
  out.reserve(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    out.append(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * stride, row);
  }
  return out;
}

std::optional<std::string> image_size_refusal(std::uint64_t width, std::uint64_t height) {
  // The sides are checked first, which bounds the product below, so it is computed from two
  // limited numbers. A side equal to the limit passes.
  if (width > kImageSideLimit || height > kImageSideLimit) {
    return fmt::format("image is {}x{} pixels; the limit is {} pixels a side", width, height,
                       kImageSideLimit);
  }
  if (width * height * 4 > kPageReadLimit) {
    return fmt::format("image of {}x{} pixels needs {} bytes of RGBA; the limit is {}", width,
                       height, width * height * 4, kPageReadLimitText);
  }
  return std::nullopt;
}

namespace {

struct SizeCheck {
  bool probe = false;  // stop once the size is told, whatever it is
  std::optional<std::string> refusal;
};

// The loaders each known to tell the size before making pixels, by themselves or through
// declared_size. One installed later is refused until it is checked the same way.
bool size_known_first(GdkPixbufLoader* loader) {
  static constexpr std::string_view kChecked[] = {"ani", "bmp", "gif", "icns", "ico", "jpeg",
                                                  "png", "pnm", "svg", "tga", "tiff", "xpm"};
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (format == nullptr) return true;  // not chosen yet
  gchar* name = gdk_pixbuf_format_get_name(format);
  // A missing name becomes an empty one, which is not in the list, so it counts as unchecked.
  const bool checked = std::find(std::begin(kChecked), std::end(kChecked),
                                 std::string_view(name ? name : "")) != std::end(kChecked);
  g_free(name);
  return checked;
}

// Called once size_known_first has said no, which means the loader has a format to name. The text
// is built before the name it copies from is freed.
std::string unchecked_format(GdkPixbufLoader* loader) {
  gchar* name = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
  std::string text = fmt::format("images of format {} are not accepted: their size is not known "
                                 "before they are decoded", name ? name : "");
  g_free(name);
  return text;
}

// The loader tells the size from the header, before it makes the pixels: a size of 0x0 makes
// the format's decoder stop there.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // Negative sizes become 0 before the cast, since -1 as an unsigned number would be huge.
  check->refusal = image_size_refusal(static_cast<std::uint64_t>(std::max(width, 0)),
                                      static_cast<std::uint64_t>(std::max(height, 0)));
  if (check->refusal || check->probe) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Both probing and real decoding pass through here; check.probe tells them apart. A refusal ends
// the writing, and on success the caller owns the returned reference.
Result<GdkPixbuf*> run_loader(std::string_view bytes, SizeCheck& check) {
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  GError* error = nullptr;
  bool read = true;
  // In pieces, so nothing past a refused header is even handed over.
  for (std::size_t at = 0; read && !check.refusal && at < bytes.size(); at += kChunk) {
    // The last piece is what remains: 150000 bytes go as 65536, 65536 and 18928.
    const std::size_t n = std::min(kChunk, bytes.size() - at);
    read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n,
                                   &error);
    if (read && !size_known_first(loader)) check.refusal = unchecked_format(loader);
  }
  // A loader is closed once whatever happened; a failed write already holds the reason.
  read = gdk_pixbuf_loader_close(loader, read && !check.refusal ? &error : nullptr) && read;
  GdkPixbuf* pixbuf = read && !check.refusal ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so a reference is taken before the loader is let go of below.
  if (pixbuf) g_object_ref(pixbuf);
  g_signal_handlers_disconnect_by_data(loader, &check);
  g_object_unref(loader);
  std::string reason;
  // A refusal goes first: a loader stopped by a size of 0x0 may also fail with a message that
  // would hide the real reason.
  if (check.refusal) {
    reason = *check.refusal;
  } else if (!read) {
    reason = error && error->message[0] != '\0' ? error->message : "unknown format";
  } else if (!pixbuf) {
    reason = "no image in the data";
  }
  if (error) g_error_free(error);
  if (!reason.empty()) {
    if (pixbuf) g_object_unref(pixbuf);
    return make_error(std::move(reason));
  }
  return pixbuf;
}

// What the bytes themselves must tell before a loader decodes them: an XPM's size, and the
// size of an Apple icon's large picture, which its loader decodes with nothing to stop it.
std::optional<std::string> refusal_before_loading(std::string_view bytes, int depth) {
  if (auto refusal = refusal_before_decoding(bytes)) return refusal;
  const std::optional<std::string_view> picture = icns_large_picture(bytes);
  if (!picture) return std::nullopt;
  // decode_image starts at 0, so pictures are followed to depth 4, and one at that depth which
  // holds another large picture is refused.
  if (depth >= 4) return std::string("an icon holds icons nested too deeply");
  // The inner picture is examined before any loader gets it, because it may be an XPM or another
  // such icon itself.
  if (auto refusal = refusal_before_loading(*picture, depth + 1)) return refusal;
  SizeCheck probe{.probe = true};
  Result<GdkPixbuf*> pixbuf = run_loader(*picture, probe);
  if (pixbuf) g_object_unref(*pixbuf);
  // Just a refusal counts here. If the probe failed for another reason, the real decoding meets
  // the data again and reports it.
  return probe.refusal;
}

}  // namespace

std::optional<std::string> refusal_before_decoding(std::string_view bytes) {
  if (auto declared = declared_size(bytes)) return image_size_refusal(declared->width, declared->height);
  return std::nullopt;
}

Result<GdkPixbuf*> decode_image(const std::string& bytes) {
  if (auto refusal = refusal_before_loading(bytes, 0)) return make_error(std::move(*refusal));
  SizeCheck check;
  return run_loader(bytes, check);
}

Result<GdkPixbuf*> pixbuf_from_rgba(std::string rgba, int width, int height) {
  // This comes before the casts below, which would turn a negative side into a huge one.
  if (width <= 0 || height <= 0) {
    return make_error(fmt::format("invalid image size {}x{}", width, height));
  }
  if (auto refusal = image_size_refusal(static_cast<std::uint64_t>(width),
                                        static_cast<std::uint64_t>(height))) {
    return make_error(std::move(*refusal));
  }
  // The first factor is widened so that the whole product is computed as size_t; 2x3 pixels need
  // 24 bytes.
  const std::size_t expected = static_cast<std::size_t>(width) * height * 4;
  if (rgba.size() != expected) {
    return make_error(fmt::format("invalid image: {}x{} pixels need {} rgba bytes, got {}",
                                  width, height, expected, rgba.size()));
  }
  // The bytes are copied, so the pixbuf does not depend on rgba, which ends with this call. The
  // pixbuf keeps its own reference to the copy.
  GBytes* data = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(data, GDK_COLORSPACE_RGB, TRUE, 8, width,
                                                height, width * 4);
  g_bytes_unref(data);
  return pixbuf;
}

}  // namespace gleanary::shell

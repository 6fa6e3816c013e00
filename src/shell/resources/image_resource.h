#pragma once
// An image the page holds by number: 8-bit RGBA pixels in a GdkPixbuf.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/base/resource_table.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace gleanary::shell {

class ImageResource : public Resource {
 public:
  // Takes over one reference; the pixels are converted to RGBA when they have no alpha.
  explicit ImageResource(GdkPixbuf* pixbuf);
  ~ImageResource() override;
  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;

  GdkPixbuf* pixbuf() const { return pixbuf_; }
  int width() const;
  int height() const;
  // width × height × 4 bytes, rows from the top, without row padding.
  std::string rgba() const;

 private:
  GdkPixbuf* pixbuf_;
};

// PNG, JPEG, ICO or any other format the installed pixbuf loaders read. An image past the
// side or pixel-byte limit is refused from its header, before its pixels are made; a format
// whose loader was not checked to tell its size first is refused. The error is the reason
// alone.
Result<GdkPixbuf*> decode_image(const std::string& bytes);
// The refusal that the bytes tell before any loader sees them (an XPM's size); it holds for any
// longer bytes these begin, so a file's head may be asked first.
std::optional<std::string> refusal_before_decoding(std::string_view bytes);
// The limit text when an image of this size may not be made; nullopt when it may.
std::optional<std::string> image_size_refusal(std::uint64_t width, std::uint64_t height);
Result<GdkPixbuf*> pixbuf_from_rgba(std::string rgba, int width, int height);

}  // namespace gleanary::shell

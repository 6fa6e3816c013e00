// Every image format the installed loaders read is refused past the size limits from its
// header, before its pixels are made, and still read at a small size.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "shell/resources/image_header.h"
#include "shell/resources/image_resource.h"

namespace gleanary::shell {
namespace {

using Clock = std::chrono::steady_clock;

// Appends the low `bytes` bytes of v, highest first: 6 in 4 bytes gives 00 00 00 06.
void put_be(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// Overwrites bytes already in out without growing it, so at + bytes must not pass its end.
void set_le(std::string& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t get_le(const std::string& in, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Starts at the highest byte; the cast keeps a byte of 0x80 or more from being sign-extended
  // into the bits above it.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + i]);
  return v;
}

// A small image as the installed saver writes it.
std::string saved(const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* data = nullptr;
  gsize size = 0;
  const gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, type, nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string bytes = ok ? std::string(data, size) : std::string();
  g_free(data);
  return bytes;
}

// Each maker writes an image declaring width x height; only a small one is whole.
using Maker = std::string (*)(std::uint32_t w, std::uint32_t h);

// Builds a PNG by hand: signature, IHDR, one IDAT and IEND. Past 4096 pixels the IDAT stays empty,
// so a huge size costs little to make and can be judged only from the header.
std::string png(std::uint32_t w, std::uint32_t h) {
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    put_be(out, static_cast<std::uint32_t>(data.size()), 4);
    // The CRC covers the type and the data but not the length before them.
    const std::string body = std::string(type, 4) + data;
    out += body;
    put_be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))), 4);
  };
  std::string out = "\x89PNG\r\n\x1a\n", header, rows, packed;
  put_be(header, w, 4);
  put_be(header, h, 4);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  chunk(out, "IHDR", header);
  packed.clear();
  if (w * h <= 4096) {
    // Each row starts with filter byte 0, then one grey byte a pixel: 6x6 gives 42 bytes.
    for (std::uint32_t y = 0; y < h; ++y) rows += '\0' + std::string(w, '\x40');
    packed.resize(compressBound(rows.size()));
    // n goes in as the buffer's capacity and comes back as the compressed length, to which packed
    // is then cut.
    uLongf n = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &n,
             reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    packed.resize(n);
  }
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

std::string jpeg(std::uint32_t w, std::uint32_t h) {
  std::string out = saved("jpeg");
  // The baseline frame header has two marker bytes, two of length and one of precision, so height
  // is at +5 and width at +7, 16 bits each, high byte first. 9000 is written as 23 28.
  const std::size_t sof = out.find("\xff\xc0");
  out[sof + 5] = static_cast<char>(h >> 8), out[sof + 6] = static_cast<char>(h);
  out[sof + 7] = static_cast<char>(w >> 8), out[sof + 8] = static_cast<char>(w);
  return out;
}

std::string bmp(std::uint32_t w, std::uint32_t h) {
  std::string out = saved("bmp");
  // Width and height follow the 14-byte file header and the 4-byte size of the info header: 14 + 4
  // = 18, then 22.
  set_le(out, 18, w, 4);
  set_le(out, 22, h, 4);
  return out;
}

std::string ico(std::uint32_t w, std::uint32_t h) {
  std::string out = saved("ico");
  // Only the low byte fits: 60000 (0xEA60) leaves 96 in the directory, so the full size stands
  // only in the bitmap header patched below.
  out[6] = static_cast<char>(w), out[7] = static_cast<char>(h);  // 0 means 256
  // The first directory entry starts at 6 and holds the image's file offset 12 bytes in.
  const std::uint32_t image = get_le(out, 6 + 12, 4);
  set_le(out, image + 4, w, 4);
  set_le(out, image + 8, h * 2, 4);  // the colour and the mask halves
  return out;
}

std::string tiff(std::uint32_t w, std::uint32_t h) {
  std::string out = saved("tiff");
  // Bytes 4 to 7 give the directory's offset; it holds a 2-byte count and 12-byte entries of tag,
  // type, count and value. Tags 256 and 257 are width and height, and type 3 is a 16-bit value.
  // All is read as little-endian, so the saver has to write that order.
  const std::uint32_t ifd = get_le(out, 4, 4);
  for (std::uint32_t i = 0, n = get_le(out, ifd, 2); i < n; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    const std::uint32_t tag = get_le(out, entry, 2), type = get_le(out, entry + 2, 2);
    if (tag == 256 || tag == 257) set_le(out, entry + 8, tag == 256 ? w : h, type == 3 ? 2 : 4);
  }
  return out;
}

std::string gif(std::uint32_t w, std::uint32_t h) {
  std::string out = "GIF89a";
  put_le(out, w, 2);
  put_le(out, h, 2);
  out += std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6);
  out += ',';
  put_le(out, 0, 4);
  // The size is repeated for the frame, which covers the whole screen from 0,0.
  put_le(out, w, 2);
  put_le(out, h, 2);
  out += std::string("\x00\x02\x02\x44\x01\x00;", 7);  // one black pixel's code, the rest left
  return out;
}

std::string tga(std::uint32_t w, std::uint32_t h) {
  std::string out("\x00\x00\x02", 3);
  out += std::string(9, '\0');
  put_le(out, w, 2);
  put_le(out, h, 2);
  out += std::string("\x18\x20", 2);  // 24 bits, rows from the top
  // The product is taken in 64 bits before the cap, so it can't wrap; at most 4096 pixels of 3
  // bytes are written, and 6x6 is whole with 108.
  out += std::string(std::min<std::uint64_t>(std::uint64_t{w} * h, 4096) * 3, '\x7f');
  return out;
}

std::string pnm(std::uint32_t w, std::uint32_t h) {
  return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
         std::string(std::min<std::uint64_t>(std::uint64_t{w} * h, 4096) * 3, '\x7f');
}

std::string xpm(std::uint32_t w, std::uint32_t h) {
  std::string out = "/* XPM */\nstatic char *image[] = {\n/* columns rows colours chars */\n\"" +
                    std::to_string(w) + " " + std::to_string(h) + " 1 1\",\n\"a c #336699\",\n";
  // At most 64 rows of 64 pixels are written, so 6x6 is whole and a huge size is declared but not
  // filled.
  for (std::uint32_t y = 0; y < std::min<std::uint32_t>(h, 64); ++y) {
    out += "\"" + std::string(std::min<std::uint32_t>(w, 64), 'a') + "\",\n";
  }
  return out + "};\n";
}

std::string xbm(std::uint32_t w, std::uint32_t h) {
  std::string out = "#define image_width " + std::to_string(w) + "\n#define image_height " +
                    std::to_string(h) + "\nstatic unsigned char image_bits[] = {\n";
  // Rows are padded to whole bytes: a width of 6 takes 1 byte, 9 takes 2.
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>((w + 7) / 8 * std::uint64_t{h}, 4096); ++i) {
    out += "0x55,";
  }
  return out + "};\n";
}

// An Apple icon whose 256-pixel slot holds a PNG: that slot is read by a loader of its own.
std::string icns(std::uint32_t w, std::uint32_t h) {
  const std::string picture = png(w, h);
  std::string out = "icns";
  // Both lengths count their own 8-byte header as well as what follows it.
  put_be(out, static_cast<std::uint32_t>(8 + 8 + picture.size()), 4);
  out += "ic08";
  put_be(out, static_cast<std::uint32_t>(8 + picture.size()), 4);
  return out + picture;
}

// A QuickTime image whose picture is an XPM.
std::string qtif(std::uint32_t w, std::uint32_t h) {
  std::string out, description(86, '\0'), picture = xpm(w, h);
  put_be(out, 8 + 86, 4);
  out += "idsc" + description;
  put_be(out, static_cast<std::uint32_t>(8 + picture.size()), 4);
  return out + "idat" + picture;
}

std::string svg(std::uint32_t w, std::uint32_t h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\"><rect width=\"4\" height=\"4\"/></svg>";
}

struct Format {
  const char* name;
  Maker make;
  // Where the loader refuses a declared size by itself, before making pixels (an icon's
  // directory holds sides up to 256; TIFF refuses more than 2^31 bytes of pixels).
  const char* own_refusal_past_256 = nullptr;
  const char* own_refusal_past_2g = nullptr;
};

const Format kFormats[] = {
    {"png", png},   {"jpeg", jpeg}, {"bmp", bmp},
    {"ico", ico, "Invalid header in icon (image size)", "Invalid header in icon (image size)"},
    {"tiff", tiff, nullptr, "Dimensions of TIFF image too large"},
    {"gif", gif},   {"tga", tga},   {"pnm", pnm},
    {"xpm", xpm},   {"svg", svg},   {"icns", icns},
    // No content type guessed from bytes leads to these loaders: nothing of them is decoded.
    {"xbm", xbm, "Unrecognized image file format", "Unrecognized image file format"},
    {"qtif", qtif, "Unrecognized image file format", "Unrecognized image file format"},
};

std::string refusal_of(const std::string& bytes, double& ms) {
  const auto start = Clock::now();
  Result<GdkPixbuf*> decoded = decode_image(bytes);
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (decoded) {
    g_object_unref(*decoded);
    return "<decoded>";
  }
  return decoded.error();
}

TEST(ImageHeader, EveryFormatPastTheLimitsIsRefusedFromItsHeader) {
  struct Size {
    std::uint32_t w, h;
    std::string text;
  };
  for (const Format& format : kFormats) {
    // Three ways past the limits: both sides, one side by a single pixel with few pixels in all,
    // and sides that are allowed but need 9000 x 9000 x 4 = 324000000 bytes, over 256 MiB =
    // 268435456.
    const Size sizes[] = {
        {60000, 60000, "image is 60000x60000 pixels; the limit is 16384 pixels a side"},
        {16385, 2, "image is 16385x2 pixels; the limit is 16384 pixels a side"},
        {9000, 9000, "image of 9000x9000 pixels needs 324000000 bytes of RGBA; the limit is 256 MiB"},
    };
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
      std::string want = size.text;
      if (format.own_refusal_past_256) want = format.own_refusal_past_256;
      // Checked second, so it wins over the text above. 60000 x 60000 x 4 is 14400000000 and
      // passes INT32_MAX; 9000 x 9000 x 4 doesn't, so TIFF gets the common text there.
      if (format.own_refusal_past_2g && std::uint64_t{size.w} * size.h * 4 > INT32_MAX) {
        want = format.own_refusal_past_2g;
      }
      double ms = 0;
      EXPECT_EQ(refusal_of(format.make(size.w, size.h), ms), want);
      EXPECT_LT(ms, 1000);
    }
  }
}

TEST(ImageHeader, EveryFormatIsStillReadAtASmallSize) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    if (format.make == xbm || format.make == qtif) continue;
    // These makers only patch sizes into a saved 8x8 image, so 8 is the one side that matches
    // their pixels; the others build data for the side asked.
    const bool saved_whole = format.make == jpeg || format.make == bmp || format.make == ico ||
                             format.make == tiff;
    const std::uint32_t side = saved_whole ? 8 : 6;
    Result<GdkPixbuf*> decoded = decode_image(format.make(side, side));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(gdk_pixbuf_get_width(*decoded), static_cast<int>(side));
    EXPECT_EQ(gdk_pixbuf_get_height(*decoded), static_cast<int>(side));
    g_object_unref(*decoded);
  }
}

// The XPM loader reads every pixel before it says the size: a whole 8,200 x 8,200 XPM
// (67 MB, 269 MB of pixels) took seconds to refuse when the size was only checked then.
TEST(ImageHeader, AWholeXpmPastThePixelLimitIsRefusedBeforeItIsRead) {
  // Both sides are under 16384; 8200 x 8200 x 4 = 268960000 is 524544 bytes over 256 MiB, so only
  // the byte limit can refuse it.
  std::string big = "/* XPM */\nstatic char *image[] = {\n\"8200 8200 1 1\",\n\"a c #336699\",\n";
  const std::string row = "\"" + std::string(8200, 'a') + "\",\n";
  big.reserve(big.size() + row.size() * 8200 + 4);
  for (int y = 0; y < 8200; ++y) big += row;
  big += "};\n";
  double ms = 0;
  EXPECT_EQ(refusal_of(big, ms),
            "image of 8200x8200 pixels needs 268960000 bytes of RGBA; the limit is 256 MiB");
  EXPECT_LT(ms, 1000);
  std::cout << "[ xpm ] 8200x8200 refused in " << ms << " ms\n";
}

TEST(ImageHeader, AnIconsLargePictureIsTheLastOfItsLargeBlocks) {
  // The first picture is 6x6 and within the limits, so the size refused below can only come from
  // the second.
  std::string icon = icns(6, 6);
  const std::string second = png(20000, 3);
  icon += "ic09";
  put_be(icon, static_cast<std::uint32_t>(8 + second.size()), 4);
  icon += second;
  // The file's length at bytes 4 to 7 was written for one block, so it is rewritten, high byte
  // first, to cover the added one.
  for (int i = 0; i < 4; ++i) icon[4 + i] = static_cast<char>(icon.size() >> (8 * (3 - i)));
  ASSERT_EQ(icns_large_picture(icon), std::optional<std::string_view>(second));
  double ms = 0;
  EXPECT_EQ(refusal_of(icon, ms), "image is 20000x3 pixels; the limit is 16384 pixels a side");
  EXPECT_EQ(icns_large_picture(png(6, 6)), std::nullopt);
}

TEST(ImageHeader, DeclaredSizesAreReadAsTheLoadersReadThem) {
  struct Case {
    const char* what;
    std::string bytes;
    // nullopt means declared_size() gives no answer. The sides are 64-bit so that 4294967297,
    // which is 2^32 + 1, isn't cut to 1.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
  };
  const Case cases[] = {
      {"xpm with comments before the values",
       "/* XPM */ static char * x[] = { /* \"1 1\" */ \"70000 3 1 1\", \"a c None\", \"a\"};", {{70000, 3}}},
      {"xpm values past an int", "/* XPM */ char *x[] = {\"4294967297 1 1 1\"};", {{4294967297, 1}}},
      {"xpm without values", "/* XPM */ char *x[] = {\"a b\"};", std::nullopt},
      {"xpm whose first token is not XPM alone", "/* XPMx */ XPM char *x[] = {\"70000 2 1 1\"};",
       {{70000, 2}}},
      {"a PNG is left to its loader", png(70000, 70000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<DeclaredSize> got = declared_size(c.bytes);
    ASSERT_EQ(got.has_value(), c.size.has_value());
    if (got) {
      EXPECT_EQ(got->width, c.size->first);
      EXPECT_EQ(got->height, c.size->second);
    }
  }
}

}  // namespace
}  // namespace gleanary::shell

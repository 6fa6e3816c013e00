/*
 * Finds embedded files by path, decompresses them and decides which file answers a request.
 * serve_asset normalises the request path into a key, tries that key and its fallbacks through
 * find and get, and names the content type from the file it settled on. The table only views its
 * data and nothing here changes it; each get decompresses afresh into a string the caller owns.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/utf8.h"
#include "shell/assets/asset_hash.h"

namespace gleanary::shell {
namespace {

constexpr std::size_t kStagingSize = 4096;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once, so "%2541" becomes "%41". A "%" without two hex digits after it, as in "50%" or
// "%zz", is kept as written.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

const AssetEntry* EmbeddedAssetTable::find(std::string_view path) const {
  // Both sizes are divisors below, so an empty table must leave here.
  if (displacements_.empty() || entries_.empty()) return nullptr;
  const PathHashes h = hash_path(path, key_);
  // With 3 pairs and g = 7, pair 1 is used. If it is (2, 1) and f1 = 10, f2 = 4, displace gives 2
  // * 10 + 1 + 4 = 25, which among 11 entries is slot 3.
  const Displacement& d = displacements_[h.g % displacements_.size()];
  const std::uint32_t slot = displace(h.f1, h.f2, d.d1, d.d2) % entries_.size();
  const AssetEntry& entry = entries_[slot];
  // Every path lands on some slot, known or not, so only this comparison tells a hit from a miss.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->compressed);
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, kStagingSize> in_stage{};
  std::array<std::uint8_t, kStagingSize> out_stage{};
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_stage.data();

  // Each round refills the input stage once it is used up, offers a fresh output stage and appends
  // what the decoder wrote, so neither side has to fit in one stage.
  for (;;) {
    if (avail_in == 0 && consumed < compressed.size()) {
      const std::size_t n = std::min(kStagingSize, compressed.size() - consumed);
      std::copy_n(compressed.data() + consumed, n, in_stage.data());
      consumed += n;
      avail_in = n;
      next_in = in_stage.data();
    }
    std::size_t avail_out = out_stage.size();
    std::uint8_t* next_out = out_stage.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appending comes before the result is examined, because the final call can deliver bytes
    // together with SUCCESS.
    out.append(reinterpret_cast<const char*>(out_stage.data()), out_stage.size() - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream make it something other than one stream.
        if (avail_in != 0 || consumed != compressed.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more and nothing is left: the stream is cut short. Empty input ends
        // here too.
        if (consumed == compressed.size() && avail_in == 0) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The output stage is full; the next round empties it from the start while unread input
        // stays in place.
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

// The order decides: a file named "x.js" that begins with "wOF2" is a font, whereas ".svg" wins
// over any signature. Suffixes are case-sensitive, so ".HTML" falls through to the last line.
std::string content_type_for(std::string_view path, std::string_view bytes) {
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".json")) return "application/json";
  if (ends_with(path, ".ico")) return "image/x-icon";
  return "application/octet-stream";
}

std::string asset_key_for_request(std::string_view request_path) {
  // One slash is dropped before decoding, so a trailing "%2F" is not affected by this step.
  if (ends_with(request_path, "/")) request_path.remove_suffix(1);
  // Decoded bytes can form invalid UTF-8, hence the pass through lossy_utf8 after decoding and not
  // before.
  std::string path = lossy_utf8(percent_decode(request_path));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  std::string key;
  std::size_t start = 0;
  // Rebuilds the path with one slash before each part, skipping empty and "." parts: "/a//./b/"
  // becomes "/a/b". A ".." part is kept as plain text, since the key is only compared with table
  // paths.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (!part.empty() && part != ".") {
      key.push_back('/');
      key.append(part);
    }
    start = end + 1;
  }
  // A path of nothing but skipped parts, such as "/.", ends as "/".
  return key.empty() ? "/" : key;
}

std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table,
                                       std::string_view request_path) {
  const std::string key = asset_key_for_request(request_path);
  // For "/about" the order is "/about", "/about.html", "/about/index.html", "/index.html". An
  // unknown path therefore gets the index page, and the result is none only when that cannot be
  // served either.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (table.find(candidate) == nullptr) continue;
    auto bytes = table.get(candidate);
    // A file that does not decompress counts as absent, and the next candidate is tried.
    if (!bytes) continue;
    // The type must be worked out before the bytes are moved away, and it follows the candidate
    // served, not the path requested.
    std::string type = content_type_for(candidate, *bytes);
    return ServedAsset{candidate, std::move(*bytes), std::move(type)};
  }
  return std::nullopt;
}

}  // namespace gleanary::shell

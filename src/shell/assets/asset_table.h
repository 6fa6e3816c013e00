#pragma once
// The page's files, Brotli-compressed in read-only data and found through a perfect hash.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gleanary::shell {

struct AssetEntry {
  std::string_view path;                          // "/index.html", "/assets/x.js"
  std::span<const unsigned char> compressed;      // one complete Brotli stream
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct ScriptHash {
  std::string_view text;  // "'sha256-...'"
};

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable(std::uint64_t key, std::span<const Displacement> displacements,
                     std::span<const AssetEntry> entries, std::span<const ScriptHash> scripts)
      : key_(key), displacements_(displacements), entries_(entries), scripts_(scripts) {}

  // The entry whose slot the path hashes to, when that entry holds exactly this path.
  const AssetEntry* find(std::string_view path) const;
  // The decompressed file; none when absent or when its stream does not decompress.
  std::optional<std::string> get(std::string_view path) const;
  // All entries in slot order.
  std::span<const AssetEntry> entries() const { return entries_; }
  // Script hashes for a content-security policy; carried, unused while none is configured.
  std::span<const ScriptHash> script_hashes() const { return scripts_; }
  std::uint64_t key() const { return key_; }

 private:
  std::uint64_t key_;
  std::span<const Displacement> displacements_;
  std::span<const AssetEntry> entries_;
  std::span<const ScriptHash> scripts_;
};

// The table generated from the page at build time.
const EmbeddedAssetTable& embedded_assets();

// Decompresses one Brotli stream; none when it is not a valid complete stream.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed);

struct ServedAsset {
  std::string path;          // the table key that was served
  std::string bytes;
  std::string content_type;
};

// Resolves the path of a private-origin request with the fallbacks of the page server
// (trailing slash, percent-decoding, ".html", "/index.html" and finally "/index.html").
std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table,
                                       std::string_view request_path);

// "image/svg+xml" for .svg, else sniffed (PNG, WOFF, WOFF2), else by extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// The lookup key for a request path (steps before the fallbacks); exposed for tests.
std::string asset_key_for_request(std::string_view request_path);

}  // namespace gleanary::shell

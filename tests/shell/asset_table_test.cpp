/*
 * Checks how the program finds, unpacks and serves the files of its built-in page. TestTable packs
 * a map of files into a table laid out by the perfect hash, and several tests look paths up in it
 * directly or through serve_asset, which adds decoding and fallbacks. The path hash is compared
 * with OpenSSL's SipHash, since a wrong hash would send a lookup to the wrong slot. The last two
 * tests hold the program's own table against the page directory on disk.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/assets/asset_hash.h"
#include "shell/assets/asset_table.h"
#include "shell/assets/perfect_hash.h"
#include "support/files.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A table built in memory the way the embedder builds the program's table.
class TestTable {
 public:
  explicit TestTable(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) {
      paths_.push_back(path);
      compressed_.push_back(compress(content));
    }
    // Runs after the loop has filled both vectors: the entries made below point into the strings
    // of compressed_, and a later push_back could move them.
    auto layout = build_perfect_hash(paths_);
    EXPECT_TRUE(layout.has_value());
    displacements_ = layout->displacements;
    // The slots give, in slot order, the index of the path that belongs there, so slots {2, 0, 1}
    // would make paths_[2] the first entry. Entries in another order would not be where the hash
    // looks.
    for (std::size_t index : layout->slots) {
      const std::string& c = compressed_[index];
      entries_.push_back(AssetEntry{
          paths_[index], {reinterpret_cast<const unsigned char*>(c.data()), c.size()}});
    }
    table_.emplace(layout->key, displacements_, entries_, std::span<const ScriptHash>{});
  }
  const EmbeddedAssetTable& table() const { return *table_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> compressed_;
  std::vector<Displacement> displacements_;
  std::vector<AssetEntry> entries_;
  // The optional lets the table be built at the end of the constructor, once the key,
  // displacements and entries exist.
  std::optional<EmbeddedAssetTable> table_;
};

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
const std::string kWoff2 = "wOF2\x00\x01rest";
const std::string kWoff = "wOFF\x00\x01rest";

// Built on the first call and shared by the tests. The set holds an empty file, a path with a
// space and a non-ASCII letter, and two pages that requests without an extension lead to.
const std::map<std::string, std::string>& page_files() {
  static const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><title>Gleanary</title>"},
      {"/assets/index-BLEWP7QA.js", "console.log('bundle')"},
      {"/assets/index-CHSXZmCw.css", "body{}"},
      {"/blocks/navigate.svg", "<svg/>"},
      {"/logo.png", kPng},
      {"/assets/ibm-plex-sans-latin-400-normal-CDDApCn2.woff2", kWoff2},
      {"/assets/ibm-plex-sans-latin-400-normal-CYLoc0-x.woff", kWoff},
      {"/docs/index.html", "docs page"},
      {"/about.html", "about page"},
      {"/empty.txt", ""},
      {"/päth with space.js", "unicode"},
  };
  return files;
}

TEST(AssetTable, EveryPathIsFoundInItsOwnSlotWithItsBytes) {
  TestTable t(page_files());
  for (const auto& [path, content] : page_files()) {
    const AssetEntry* entry = t.table().find(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->path, path);
    // "/empty.txt" must come back as an empty string, not as no value; comparing the optional with
    // the content tells the two apart.
    EXPECT_EQ(t.table().get(path), content) << path;
  }
  // 11 entries: one displacement pair for every five, rounded up.
  EXPECT_EQ(t.table().entries().size(), 11u);
}

TEST(AssetTable, PathsNotInTheTableAreNotFound) {
  TestTable t(page_files());
  // The hash gives a slot for unknown paths too, so a miss depends on comparing the stored path.
  // "/" and "/favicon.ico" are misses here although requests for them are answered: the fallbacks
  // belong to serve_asset, not to find.
  for (const char* path : {"/index.htm", "/INDEX.HTML", "index.html", "/", "", "/assets/",
                           "/favicon.ico", "/projects/42"}) {
    EXPECT_EQ(t.table().find(path), nullptr) << path;
    EXPECT_FALSE(t.table().get(path).has_value()) << path;
  }
}

TEST(AssetTable, EmptyTableFindsNothing) {
  EmbeddedAssetTable empty(7, {}, {}, {});
  EXPECT_EQ(empty.find("/index.html"), nullptr);
}

TEST(AssetTable, BrotliRoundTripAndBrokenStreams) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919) + ",";  // many staging rounds
  const std::string packed = compress(big);
  auto as_span = [](const std::string& s) {
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                          s.size());
  };
  EXPECT_EQ(brotli_decompress(as_span(packed)), big);
  EXPECT_EQ(brotli_decompress(as_span(compress(""))), "");
  // Cut short, trailing garbage, not a stream at all.
  EXPECT_FALSE(brotli_decompress(as_span(packed.substr(0, packed.size() / 2))).has_value());
  // A Brotli decoder reports success at the end of the stream even with input left over, so
  // refusing this takes a check that the input was used up.
  EXPECT_FALSE(brotli_decompress(as_span(packed + "x")).has_value());
  EXPECT_FALSE(brotli_decompress(as_span(std::string("not brotli at all"))).has_value());
}

TEST(AssetTable, RequestsResolveWithTheirFallbacksAndContentTypes) {
  TestTable t(page_files());
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  };
  // "/about" finds a file with .html added, "/docs" an index page in the folder, and "/assets/",
  // which has none, ends at the root's /index.html, as do unknown paths and broken escapes such as
  // "/%ZZ". Valid escapes are decoded and doubled slashes merged for the lookup.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/favicon.ico", "/index.html", "text/html"},
      {"/projects/42", "/index.html", "text/html"},
      {"/assets/index-CHSXZmCw.css", "/assets/index-CHSXZmCw.css", "text/css"},
      {"/assets/index-BLEWP7QA.js", "/assets/index-BLEWP7QA.js", "text/javascript"},
      {"/blocks/navigate.svg", "/blocks/navigate.svg", "image/svg+xml"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/assets/ibm%2Dplex-sans-latin-400-normal-CDDApCn2.woff2",
       "/assets/ibm-plex-sans-latin-400-normal-CDDApCn2.woff2", "font/woff2"},
      {"/assets/ibm-plex-sans-latin-400-normal-CYLoc0-x.woff",
       "/assets/ibm-plex-sans-latin-400-normal-CYLoc0-x.woff", "font/woff"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/p%C3%A4th%20with%20space.js", "/päth with space.js", "text/javascript"},
      {"//assets//index-CHSXZmCw.css", "/assets/index-CHSXZmCw.css", "text/css"},
      {"/100%", "/index.html", "text/html"},
      {"/%ZZ", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(t.table(), c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    // The type follows the file served, not the one asked for: "/favicon.ico" is answered as
    // text/html.
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->bytes, page_files().at(c.served)) << c.request;
  }
}

TEST(AssetTable, RequestKeysDecodeAndReplaceInvalidUtf8) {
  EXPECT_EQ(asset_key_for_request("/a%2Fb"), "/a/b");
  // The byte FF cannot occur in UTF-8, so it becomes the three bytes of U+FFFD.
  EXPECT_EQ(asset_key_for_request("/%FF.js"), "/\xEF\xBF\xBD.js");
  EXPECT_EQ(asset_key_for_request("/a/./b/"), "/a/b");
}

TEST(AssetTable, WithoutIndexPageNothingIsServed) {
  TestTable t(std::map<std::string, std::string>{{"/app.js", "x"}});
  EXPECT_FALSE(serve_asset(t.table(), "/missing").has_value());
  ASSERT_TRUE(serve_asset(t.table(), "/app.js").has_value());
}

// The crypto library's SipHash, an independent implementation to check ours against.
std::pair<std::uint64_t, std::uint64_t> library_siphash13_128(std::string_view m,
                                                              std::uint64_t k1) {
  unsigned char key[16] = {};
  // Writes k1 low byte first into the second half of the key: k1 = 0x0102 gives key[8] = 2 and
  // key[9] = 1. The result is read back below in the same byte order.
  for (int i = 0; i < 8; ++i) key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
  size_t size = 16;
  // SipHash 1-3 has to be asked for, as OpenSSL defaults to two and four rounds. The parameters
  // hold pointers to these variables, so they must live until EVP_MAC_init has run.
  unsigned int c_rounds = 1, d_rounds = 3;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned char out[16] = {};
  size_t out_len = 0;
  EXPECT_TRUE(ctx != nullptr && EVP_MAC_init(ctx, key, sizeof key, params) == 1 &&
              EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(m.data()), m.size()) ==
                  1 &&
              EVP_MAC_final(ctx, out, &out_len, sizeof out) == 1 && out_len == 16);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  auto le64 = [&](int at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[at + i];
    return v;
  };
  return {le64(0), le64(8)};
}

TEST(AssetHash, MatchesSipHash13With128BitOutput) {
  std::vector<std::string> paths = {"/index.html", "/assets/index-BLEWP7QA.js",
                                    "/blocks/structured-export.svg", "/päth"};
  // Every tail length, on both sides of a whole block.
  for (std::size_t n = 0; n <= 17; ++n) paths.push_back(std::string(n, 'a' + n % 26));
  for (const std::string& path : paths) {
    for (std::uint64_t key : {0ull, 1ull, 0x123456789abcdef0ull, ~0ull}) {
      const auto [h1, h2] = library_siphash13_128(path, key);
      const PathHashes h = hash_path(path, key);
      // The first half of the hash is split in two and the second gives its low 32 bits: h1 =
      // 0x1122334455667788 means g = 0x11223344 and f1 = 0x55667788.
      EXPECT_EQ(h.g, static_cast<std::uint32_t>(h1 >> 32)) << path;
      EXPECT_EQ(h.f1, static_cast<std::uint32_t>(h1)) << path;
      EXPECT_EQ(h.f2, static_cast<std::uint32_t>(h2)) << path;
    }
  }
}

using gleanary::testing::read_file;

TEST(EmbeddedPage, HoldsEveryFileOfThePageByteForByte) {
  const fs::path root = GLEANARY_PAGE_DIR;
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string path = "/" + fs::relative(e.path(), root).generic_string();
    EXPECT_EQ(embedded_assets().get(path), read_file(e.path())) << path;
  }
  // With each file looked up above, equal counts also rule out entries that have no file behind
  // them.
  EXPECT_EQ(embedded_assets().entries().size(), files);
  for (const AssetEntry& entry : embedded_assets().entries()) {
    // Compares addresses, so a second entry with the same path would fail too.
    EXPECT_EQ(embedded_assets().find(entry.path), &entry) << entry.path;
  }
  auto index = serve_asset(embedded_assets(), "/");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->path, "/index.html");
  EXPECT_EQ(index->content_type, "text/html");
}

// The page loads most of itself through imports of its split chunks, and index.html starts the
// entry from a script of its own; a chunk the table lacked would be answered with index.html
// and break the page only when first needed.
TEST(EmbeddedPage, ServesEveryScriptThePageImportsAsScript) {
  const fs::path root = GLEANARY_PAGE_DIR;
  if (!fs::is_directory(root / "assets")) GTEST_SKIP() << "the placeholder page has no scripts";
  // Matches a double-quoted name after "./", "assets/" or "/assets/" and captures the name alone,
  // so "./a-1.js" gives a-1.js. Names in deeper folders do not match, as the character class has
  // no slash.
  const std::regex imported(R"re("(?:\./|/?assets/)([\w.-]+\.js)")re");
  std::vector<fs::path> sources = {root / "index.html"};
  for (const auto& e : fs::directory_iterator(root / "assets")) {
    if (e.path().extension() == ".js") sources.push_back(e.path());
  }
  std::set<std::string> referenced;
  for (const fs::path& source : sources) {
    const std::string text = read_file(source);
    for (std::sregex_iterator m(text.begin(), text.end(), imported), end; m != end; ++m) {
      referenced.insert("/assets/" + (*m)[1].str());
    }
  }
  // The entry, named only by index.html.
  const std::string index = read_file(root / "index.html");
  EXPECT_TRUE(std::regex_search(index, std::regex(R"re("/assets/index-[\w-]+\.js")re"))) << index;
  for (const std::string& path : referenced) {
    auto served = serve_asset(embedded_assets(), path);
    ASSERT_TRUE(served.has_value()) << path;
    // This is the check that catches a missing chunk, since the fallback also returns a value.
    EXPECT_EQ(served->path, path);
    EXPECT_EQ(served->content_type, "text/javascript") << path;
  }
}

}  // namespace
}  // namespace gleanary::shell

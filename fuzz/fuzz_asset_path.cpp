// The page server's request-path resolver over a small table built the way the embedder
// builds the program's: any request path either finds nothing or serves an entry of the
// table with its bytes.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/asset_table.h"
#include "shell/assets/perfect_hash.h"

using namespace gleanary::shell;

namespace {

// Returns data as one Brotli stream. The size variable goes in as the room in the buffer and comes
// back as the bytes written, so the final resize cuts off the unused tail.
std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::abort();
  }
  out.resize(size);
  return out;
}

// Keeps the plain files as the expected answers beside the compressed copies the table serves
// from.
struct Table {
  std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><title>page</title>"},
      {"/assets/index-BLEWP7QA.js", "console.log('bundle')"},
      {"/assets/index-CHSXZmCw.css", "body{}"},
      {"/blocks/navigate.svg", "<svg/>"},
      {"/logo.png", std::string("\x89PNG\r\n\x1a\nrest", 12)},
      {"/docs/index.html", "docs page"},
      {"/about.html", "about page"},
      {"/empty.txt", ""},
      {"/p\xc3\xa4th with space.js", "unicode"},
  };
  // paths and compressed run in parallel: the same index in both means the same file.
  std::vector<std::string> paths;
  std::vector<std::string> compressed;
  std::vector<Displacement> displacements;
  std::vector<AssetEntry> entries;
  std::optional<EmbeddedAssetTable> table;

  Table() {
    for (const auto& [path, content] : files) {
      paths.push_back(path);
      compressed.push_back(compress(content));
    }
    auto layout = build_perfect_hash(paths);
    if (!layout) std::abort();
    displacements = layout->displacements;
    // Entries follow slot order, not file order: if slot 0 holds index 3, entry 0 is the fourth
    // path. Their bytes point into compressed, which must be full by now, since further growth
    // could move the strings.
    for (std::size_t index : layout->slots) {
      const std::string& c = compressed[index];
      entries.push_back(AssetEntry{
          paths[index], {reinterpret_cast<const unsigned char*>(c.data()), c.size()}});
    }
    table.emplace(layout->key, displacements, entries, std::span<const ScriptHash>{});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused for every later one.
  static const Table t;
  std::string_view request(reinterpret_cast<const char*>(data), size);
  (void)asset_key_for_request(request);
  // Unknown keys hash to some slot too, so a hit must carry exactly the requested path.
  if (const AssetEntry* entry = t.table->find(request)) {
    if (entry->path != request) std::abort();
  }
  auto served = serve_asset(*t.table, request);
  if (!served) return 0;
  // Looked up by the path reported as served, which need not equal the request; the bytes must
  // match the uncompressed original.
  auto file = t.files.find(served->path);
  if (file == t.files.end() || file->second != served->bytes) std::abort();
  (void)content_type_for(request, served->bytes);
  return 0;
}

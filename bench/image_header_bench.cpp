// Refusing an image past the size limits: the time from its bytes to the refusal, for the
// XPM loader (which decodes every pixel before it tells the size) and for PNG (which tells
// it from its header). Before the XPM size was read from the header, the whole 8,200 x 8,200
// XPM was decoded first: 3.3 s and 327 MB.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "shell/resources/image_resource.h"

namespace {

using namespace gleanary;

std::string xpm(int side, bool whole) {
  std::string text = "/* XPM */\nstatic char *image[] = {\n\"" + std::to_string(side) + " " +
                     std::to_string(side) + " 1 1\",\n\"a c #336699\",\n";
  const std::string row = "\"" + std::string(static_cast<std::size_t>(side), 'a') + "\",\n";
  for (int y = 0; whole && y < side; ++y) text += row;
  return text + "};\n";
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

std::string png_header(std::uint32_t side) {
  std::string png = "\x89PNG\r\n\x1a\n", header;
  put32(header, side);
  put32(header, side);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  for (const auto& [type, data] : {std::pair<std::string, std::string>{"IHDR", header},
                                   {"IDAT", ""}, {"IEND", ""}}) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
  }
  return png;
}

void refuse(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    auto decoded = shell::decode_image(bytes);
    if (decoded) state.SkipWithError("decoded");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_WholeXpm8200(benchmark::State& state) { refuse(state, xpm(8200, true)); }
void BM_XpmHeader60000(benchmark::State& state) { refuse(state, xpm(60000, false)); }
void BM_PngHeader60000(benchmark::State& state) { refuse(state, png_header(60000)); }

BENCHMARK(BM_WholeXpm8200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XpmHeader60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngHeader60000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

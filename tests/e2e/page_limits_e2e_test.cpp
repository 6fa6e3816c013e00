// What the page asks of the shell's file, image and menu commands cannot hang, crash or reach
// past the file scope: files swapped under a command, and sizes and depths past the fixed
// limits, called from the page in the real window through the bridge.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/page_fixture.h"
#include "support/browser_processes.h"
#include "support/child_process.h"

namespace gleanary::e2e {
namespace {

namespace fs = std::filesystem;
using json::Value;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A one-bit grey PNG declaring `width`x`height`; all its (black) pixels only when `whole`,
// else a header and an empty data chunk: a decoder that trusts the header makes the pixels
// first either way.
std::string grey_png(std::uint32_t width, std::uint32_t height, bool whole) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, width);
  put32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, no interlace
  chunk(png, "IHDR", header);
  std::string data;
  if (whole) {
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::string row(1 + (width + 7) / 8, '\0');
    std::string out(1 << 16, '\0');
    for (std::uint32_t y = 0; y <= height; ++y) {
      const bool last = y == height;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
      z.avail_in = last ? 0 : static_cast<uInt>(row.size());
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        data.append(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  chunk(png, "IDAT", data);
  chunk(png, "IEND", "");
  return png;
}

class PageLimitsE2E : public PageE2E {
 protected:
  bool with_current_driver() const override { return false; }

  void SetUp() override {
    PageE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    doc_ = home_.path() / "Documents";
    fs::create_directories(doc_);
    outside_ = testing::make_temp_dir("gleanary-outside");
    launch_app();
  }

  void TearDown() override {
    PageE2E::TearDown();
    std::error_code ec;
    fs::remove_all(outside_, ec);
  }

  // Runs `body` in the page with `T` (the folders) and `call` (invoke) in reach.
  Value page(const std::string& body) const {
    const Value folders = {{"doc", doc_.string()}, {"outside", outside_.string()}};
    return driver_.run_async("(async () => { const T = " + folders.dump() +
                             "; const call = (c, a) => window.__GLEANARY_INTERNALS__.invoke(c, a);"
                             " " + body + " })()");
  }

  fs::path doc_;
  fs::path outside_;
};

// A local process keeps swapping ~/Documents/r.txt while the page reads and writes it.
struct Swap {
  const char* label;
  // Makes the stand-in at `path` (a name beside r.txt), which is then renamed over it.
  void (*make)(const fs::path& path, const fs::path& outside_file);
};

const Swap kSwaps[] = {
    {"a link to a file outside every scope",
     [](const fs::path& path, const fs::path& outside_file) { fs::create_symlink(outside_file, path); }},
    {"a named pipe nobody opens", [](const fs::path& path, const fs::path&) {
       ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
     }},
};

TEST_F(PageLimitsE2E, FilesSwappedUnderTheCommandsAreNeverReachedOutsideNorWaitedOn) {
  // GLEANARY_SWAP_CALLS runs the long form by hand; every call here is a read and a write.
  const char* calls_env = std::getenv("GLEANARY_SWAP_CALLS");
  const int calls = calls_env ? std::atoi(calls_env) : 300;
  const fs::path secret = outside_ / "secret.txt";
  const fs::path target = doc_ / "r.txt";
  for (const Swap& swap : kSwaps) {
    SCOPED_TRACE(swap.label);
    write_file(secret, "SECRET");
    fs::remove(target);  // the last round may have left its link there
    write_file(target, "inside");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      const fs::path file = doc_ / ".r.file", other = doc_ / ".r.other";
      for (bool regular = true; !stop; regular = !regular) {
        std::error_code ec;
        fs::remove(regular ? file : other, ec);
        if (regular) {
          write_file(file, "inside");
        } else {
          swap.make(other, secret);
        }
        fs::rename(regular ? file : other, target, ec);
      }
    });
    const Value got = page(
        "const N = " + std::to_string(calls) + ", p = T.doc + '/r.txt';"
        " let outside = 0, slowest = 0, names = 0, answered = 0;"
        " const ticker = setInterval(async () => {"
        "   if (await call('plugin:app|name', {}) === 'Gleanary') names++; }, 20);"
        " for (let i = 0; i < N; i++) {"
        "   const t = performance.now();"
        "   const r = await call('plugin:fs|read_text_file', {path: p}).catch((e) => 'err: ' + e);"
        "   if (String(r).includes('SECRET')) outside++;"
        "   await call('plugin:fs|write_text_file', {path: p, contents: 'page'}).catch(() => 0);"
        "   slowest = Math.max(slowest, performance.now() - t); answered++;"
        " }"
        " clearInterval(ticker);"
        " return {outside, answered, names, slowest};");
    stop = true;
    swapper.join();
    ASSERT_TRUE(got.contains("ok")) << got.dump();
    EXPECT_EQ(got["ok"]["outside"], 0) << got.dump();
    EXPECT_EQ(got["ok"]["answered"], calls) << got.dump();
    // The window went on answering while the file commands ran.
    EXPECT_GT(got["ok"]["names"].get<int>(), 0) << got.dump();
    EXPECT_EQ(read_file(secret), "SECRET");
    std::cout << "[ swap ] " << swap.label << ": " << got["ok"].dump() << "\n";
  }
}

struct Refusal {
  const char* what;
  const char* script;  // a page expression whose rejection is checked
  const char* error;   // "{doc}" stands for the Documents folder
};

const Refusal kRefusals[] = {
    {"a 5 GB file as bytes", "call('plugin:fs|read_file', {path: T.doc + '/big.bin'})",
     "failed to read file at path: {doc}/big.bin with error: file is larger than the 128 MiB limit"},
    {"a 5 GB file as text", "call('plugin:fs|read_text_file', {path: T.doc + '/big.bin'})",
     "failed to read file at path: {doc}/big.bin with error: file is larger than the 256 MiB limit"},
    {"a 5 GB line", "call('plugin:fs|read_text_file_lines', {path: T.doc + '/big.bin'})"
                    ".then((rid) => call('plugin:fs|read_text_file_lines_next', {rid}))",
     "failed to read file at path: {doc}/big.bin with error: line is larger than the 256 MiB limit"},
    {"a 20000x20000 PNG", "call('plugin:image|from_path', {path: T.doc + '/wide.png'})",
     "failed to read image at path: {doc}/wide.png with error: image is 20000x20000 pixels; "
     "the limit is 16384 pixels a side"},
    {"a PNG header of 60000x60000", "call('plugin:image|from_path', {path: T.doc + '/header.png'})",
     "failed to read image at path: {doc}/header.png with error: image is 60000x60000 pixels; "
     "the limit is 16384 pixels a side"},
    {"the same header as bytes",
     "call('plugin:fs|read_file', {path: T.doc + '/header.png'})"
     ".then((bytes) => call('plugin:image|from_bytes', {bytes}))",
     "failed to decode image: image is 60000x60000 pixels; the limit is 16384 pixels a side"},
    // The XPM loader reads every pixel before it tells the size: it is read from the header.
    {"a whole 8200x8200 XPM", "call('plugin:image|from_path', {path: T.doc + '/whole.xpm'})",
     "failed to read image at path: {doc}/whole.xpm with error: image of 8200x8200 pixels needs "
     "268960000 bytes of RGBA; the limit is 256 MiB"},
    {"an XPM header of 60000x60000", "call('plugin:image|from_path', {path: T.doc + '/header.xpm'})",
     "failed to read image at path: {doc}/header.xpm with error: image is 60000x60000 pixels; "
     "the limit is 16384 pixels a side"},
    {"pixels past the RGBA limit",
     "call('plugin:image|new', {rgba: [], width: 16384, height: 16384})",
     "image of 16384x16384 pixels needs 1073741824 bytes of RGBA; the limit is 256 MiB"},
    {"a menu of 100,000 items",
     "call('plugin:menu|new', {kind: 'Menu', options: {items: Array.from({length: 100000},"
     " (_, i) => ({id: 'i' + i, text: 'Item ' + i}))}})",
     "a menu holds at most 1000 items"},
    {"one item past a full menu",
     "call('plugin:menu|new', {kind: 'Menu', options: {items: Array.from({length: 1000},"
     " (_, i) => ({text: 'Item ' + i}))}}).then((m) => call('plugin:menu|append',"
     " {rid: m.rid, items: [{text: 'one more'}]}))",
     "a menu holds at most 1000 items"},
    // A chain meant to go 200,000 deep, one submenu into the next: it stops at the limit.
    {"a submenu chain 200,000 deep",
     "(async () => { let inner = await call('plugin:menu|new', {kind: 'Submenu', options: {text: '0'}});"
     " for (let i = 1; i < 200000; i++) inner = await call('plugin:menu|new', {kind: 'Submenu',"
     " options: {text: String(i), items: [inner]}}); })()",
     "menus nest at most 16 levels deep"},
    {"the chain in one call",
     "(() => { let o = {text: 'leaf'}; for (let i = 0; i < 20; i++) o = {text: 's' + i, items: [o]};"
     " return call('plugin:menu|new', {kind: 'Menu', options: {items: [o]}}); })()",
     "menus nest at most 16 levels deep"},
    {"a chain grown at its deepest end",
     "(async () => { let m = await call('plugin:menu|new', {kind: 'Menu'});"
     " for (let i = 0; i < 200000; i++) { const s = await call('plugin:menu|new', {kind: 'Submenu',"
     " options: {text: String(i)}}); await call('plugin:menu|append', {rid: m.rid, items: [s]});"
     " m = s; } })()",
     "menus nest at most 16 levels deep"},
};

TEST_F(PageLimitsE2E, SizesAndDepthsPastTheLimitsAreRefusedNamingTheLimit) {
  {
    std::ofstream big(doc_ / "big.bin");
  }
  fs::resize_file(doc_ / "big.bin", std::uintmax_t{5} << 30);  // sparse: no disk taken
  write_file(doc_ / "wide.png", grey_png(20000, 20000, true));
  write_file(doc_ / "header.png", grey_png(60000, 60000, false));
  auto xpm = [](int side, bool whole) {
    std::string text = "/* XPM */\nstatic char *image[] = {\n\"" + std::to_string(side) + " " +
                       std::to_string(side) + " 1 1\",\n\"a c #336699\",\n";
    const std::string row = "\"" + std::string(static_cast<std::size_t>(side), 'a') + "\",\n";
    for (int y = 0; whole && y < side; ++y) text += row;
    return text + "};\n";
  };
  write_file(doc_ / "whole.xpm", xpm(8200, true));
  write_file(doc_ / "header.xpm", xpm(60000, false));
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    const Value got = page("const t = performance.now(); const r = await " + std::string(r.script) +
                           ".then(() => ({answered: true}), (e) => ({e}));"
                           " r.ms = performance.now() - t; return r;");
    ASSERT_TRUE(got.contains("ok")) << got.dump();
    std::string want = r.error;
    if (const auto at = want.find("{doc}"); at != std::string::npos) want.replace(at, 5, doc_.string());
    EXPECT_EQ(got["ok"].value("e", Value("<answered>")), want) << got.dump();
    std::cout << "[ refused ] " << r.what << " in " << got["ok"].value("ms", 0.0) << " ms\n";
  }
  EXPECT_EQ(native_ok("plugin:app|name"), "Gleanary");
}

// The application's own peak resident memory (WebKit's processes apart), in MiB.
long app_peak_mib(const testing::WindowDriver& driver) {
  for (pid_t pid : driver.app_processes()) {
    if (testing::process_cmdline(pid).rfind(kApp.string(), 0) != 0) continue;
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
  }
  return -1;
}

// Resident memory of the application process itself, in kB.
long app_rss_kb(const testing::WindowDriver& driver) {
  for (pid_t pid : driver.app_processes()) {
    if (read_file("/proc/" + std::to_string(pid) + "/comm") != "gleanary\n") continue;
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
  }
  return -1;
}

// A file of `size` bytes, byte i being i % 251, so a shifted or shortened answer shows.
void write_counting(const fs::path& path, std::uint64_t size) {
  std::string block(std::size_t{1} << 20, '\0');
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t at = 0; at < size; at += block.size()) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>((at + i) % 251);
    out.write(block.data(), static_cast<std::streamsize>(n));
  }
}

// Bytes reach the page as an array of numbers; before, a 256 MiB read peaked at 3.85 GiB in
// the application (its JSON text, about four times the bytes, copied on the way).
TEST_F(PageLimitsE2E, BytesAtTheAnswerLimitAreAnsweredWithinBoundedMemoryAndOneMoreIsRefused) {
  constexpr std::uint64_t kLimit = std::uint64_t{128} << 20;
  write_counting(doc_ / "limit.bin", kLimit);
  write_counting(doc_ / "over.bin", kLimit + 1);
  write_file(doc_ / "square.png", grey_png(8192, 4096, true));  // 8192 x 4096 x 4 = the limit
  write_file(doc_ / "larger.png", grey_png(8192, 4097, true));
  // The answers are large: the page keeps a summary, polled for rather than awaited.
  const std::string summary =
      "(b) => ({array: Array.isArray(b), length: b.length, head: b.slice(0, 3),"
      " at: [b[1000003], b[b.length - 1]], ms: performance.now() - t})";
  struct Read {
    const char* what;
    std::string call;
    Value want;
  };
  const Read reads[] = {
      {"a file of exactly the limit",
       "call('plugin:fs|read_file', {path: T.doc + '/limit.bin'})",
       {{"array", true}, {"length", kLimit}, {"head", {0, 1, 2}},
        {"at", {1000003 % 251, (kLimit - 1) % 251}}}},
      {"RGBA pixels of exactly the limit",
       "call('plugin:image|from_path', {path: T.doc + '/square.png'})"
       ".then((rid) => call('plugin:image|rgba', {rid}))",
       {{"array", true}, {"length", kLimit}, {"head", {0, 0, 0}}, {"at", {255, 255}}}},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.what);
    ASSERT_EQ(page("window.__read = null; const t = performance.now(); " + read.call + ".then(" +
                   summary + ", (e) => ({e: String(e)})).then((r) => { window.__read = r; });"
                   " return true;"),
              Value({{"ok", true}}));
    ASSERT_TRUE(driver_.wait_for("window.__read !== null", std::chrono::seconds(180)));
    const Value got = driver_.run_sync("const r = window.__read; window.__read = null; return r;");
    for (const auto& [key, want] : read.want.items()) EXPECT_EQ(got.value(key, Value()), want) << key << " in " << got.dump();
    const double ms = got.value("ms", 0.0);
    std::cout << "[ at the limit ] " << read.what << " answered in " << ms << " ms; app peak "
              << app_peak_mib(driver_) << " MiB\n";
  }
  const long peak = app_peak_mib(driver_);
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 1536) << "MiB at the application's peak";
  const Value past = page("return await call('plugin:fs|read_file', {path: T.doc + '/over.bin'})"
                          ".then(() => 'answered', (e) => e);");
  EXPECT_EQ(past, Value({{"ok", "failed to read file at path: " + (doc_ / "over.bin").string() +
                                    " with error: file is larger than the 128 MiB limit"}}));
  const Value pixels = page("return await call('plugin:image|from_path', {path: T.doc + '/larger.png'})"
                            ".then((rid) => call('plugin:image|rgba', {rid})).then(() => 'answered', (e) => e);");
  EXPECT_EQ(pixels, Value({{"ok", "image of 8192x4097 pixels is 134250496 bytes of RGBA; an answer "
                                  "carries at most 128 MiB"}}));
}

// `submenus` submenus of `items` items each, made in the page and sent in one call; the
// answer, or the refusal, with the milliseconds it took.
std::string one_menu_call(int submenus, int items) {
  return "const options = {items: Array.from({length: " + std::to_string(submenus) +
         "}, (_, s) => ({text: 'Sub ' + s, items: Array.from({length: " + std::to_string(items) +
         "}, (_, i) => ({text: 'Item ' + i}))}))};"
         " const t = performance.now();"
         " const r = await call('plugin:menu|new', {kind: 'Menu', options})"
         ".then((m) => ({rid: m.rid}), (e) => ({e}));"
         " r.ms = performance.now() - t; return r;";
}

TEST_F(PageLimitsE2E, OneMenuCallIsBoundedInItemsTimeAndMemory) {
  const std::string refused = "a menu and its submenus hold at most 5000 items";
  const long before = app_rss_kb(driver_);
  ASSERT_GT(before, 0);
  // Both passed every per-menu limit, and held the window for 9 s and 89 s (7 GB) once.
  for (const auto& [submenus, items] : {std::pair{100, 1000}, std::pair{1000, 1000}}) {
    SCOPED_TRACE(std::to_string(submenus) + " x " + std::to_string(items));
    const Value got = page(one_menu_call(submenus, items));
    ASSERT_TRUE(got.contains("ok")) << got.dump();
    EXPECT_EQ(got["ok"].value("e", Value("<built>")), refused);
    EXPECT_LT(got["ok"]["ms"].get<double>(), submenus == 100 ? 2000 : 30000);
    std::cout << "[ menu ] " << submenus << " x " << items << " refused in " << got["ok"]["ms"]
              << " ms\n";
  }
  // What the calls sent is handed back once the window is idle (WebKit's own share of it
  // some seconds later).
  const long slack = 24 * 1024;
  auto settled = [this](long near) {
    long rss = app_rss_kb(driver_);
    for (int i = 0; i < 300 && rss - near >= slack; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      rss = app_rss_kb(driver_);
    }
    return rss;
  };
  const long after_refusals = settled(before);
  std::cout << "[ menu ] app RSS " << before / 1024 << " MB, after the refusals "
            << after_refusals / 1024 << " MB\n";
  EXPECT_LT(after_refusals - before, slack);

  // The largest tree allowed, built and closed again and again: a closed menu's items are
  // freed, so each round takes no more memory than the round before gave back.
  std::vector<long> closed;
  for (int round = 0; round < 3; ++round) {
    const Value built = page(one_menu_call(5, 999));
    ASSERT_TRUE(built.contains("ok") && built["ok"].contains("rid")) << built.dump();
    EXPECT_LT(built["ok"]["ms"].get<double>(), 5000);
    const long full = app_rss_kb(driver_);
    ASSERT_TRUE(native("plugin:resources|close", {{"rid", built["ok"]["rid"]}}).contains("ok"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    closed.push_back(app_rss_kb(driver_));
    std::cout << "[ menu ] 5 x 999 built in " << built["ok"]["ms"] << " ms; app RSS built "
              << full / 1024 << " MB, closed " << closed.back() / 1024 << " MB\n";
  }
  // GLib keeps some of the freed widgets' memory for its next objects.
  EXPECT_LT(closed.back() - closed.front(), 8 * 1024);
  EXPECT_LT(closed.back() - after_refusals, 48 * 1024);
  EXPECT_EQ(native_ok("plugin:app|name"), "Gleanary");
}

TEST_F(PageLimitsE2E, TheLargestMenuAllowedOpensScrollsAndChooses) {
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const Value listening = page(
      "window.chosen = []; await window.__GLEANARY_EVENT_PLUGIN_INTERNALS__.listen('menu-event',"
      " (e) => chosen.push(e.payload)); return true;");
  ASSERT_EQ(listening.value("ok", Value()), true) << listening;
  // The most a menu holds, far taller than the screen, in submenus as deep as allowed.
  const Value menu = page(
      "let o = {id: 'deep', text: 'Deep'}; for (let i = 0; i < 14; i++) o = {text: 'Level ' + i,"
      " items: [o]};"
      " const items = Array.from({length: 999}, (_, i) => ({id: 'i' + i, text: 'Item ' + i}));"
      " return call('plugin:menu|new', {kind: 'Menu', options: {items: [o, ...items]}});");
  ASSERT_TRUE(menu.contains("ok")) << menu.dump();
  const Value rid = menu["ok"]["rid"];
  EXPECT_EQ(native_ok("plugin:menu|get", {{"rid", rid}, {"id", "deep"}})["id"], "deep");
  const std::string popup = "const t = performance.now(); await call('plugin:menu|popup', {rid: " +
                            rid.dump() + ", at: {x: 100, y: 100}}); return performance.now() - t;";
  const Value opened = page(popup);
  ASSERT_TRUE(opened.contains("ok")) << opened.dump();
  std::cout << "[ menu ] popped up in " << opened["ok"] << " ms\n";
  // Up wraps round to the last item, which GTK scrolls into view.
  const testing::Finished done = driver_.xdotool({"key", "--delay", "150", "Up", "Return"});
  ASSERT_TRUE(done.started && !done.timed_out);
  ASSERT_TRUE(driver_.wait_for("window.chosen.length === 1")) << driver_.run_sync("return chosen;");
  EXPECT_EQ(driver_.run_sync("return chosen;"), Value::array({"i998"}));
  // Closed while open, with everything in it.
  ASSERT_TRUE(page(popup).contains("ok"));
  const Value closed = page("const t = performance.now(); await call('plugin:resources|close', {rid: " +
                            rid.dump() + "}); return performance.now() - t;");
  ASSERT_TRUE(closed.contains("ok")) << closed.dump();
  std::cout << "[ menu ] closed in " << closed["ok"] << " ms\n";
  EXPECT_EQ(native_ok("plugin:app|name"), "Gleanary");
}

}  // namespace
}  // namespace gleanary::e2e

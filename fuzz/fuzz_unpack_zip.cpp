// The driver archive unpacker on any bytes: it may fail, but nothing may be written outside
// the folder it unpacks into, and what it writes there is folders and regular files only.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chrome/unpack.h"

namespace fs = std::filesystem;

namespace {

// Removed with everything in it when the fuzzer ends.
struct WorkDir {
  fs::path path;
  WorkDir() {
    // Memory-backed when there is one: every input rewrites a small tree of files.
    fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "gleanary-fuzz-unpack-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = work_dir() / "run";
  const fs::path zip = root / "driver.zip";
  const fs::path into = root / "box" / "into";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(into);
  {
    std::ofstream out(zip, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Caps far below the real ones: inputs reach the limits, and none writes much.
  (void)gleanary::chrome::unpack_zip(zip, into, {1u << 20, 256});

  // Outside `into` only what the harness made may exist.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& p = entry.path();
    if (p == zip || p == root / "box" || p == into) continue;
    auto [end, unused] = std::mismatch(into.begin(), into.end(), p.begin(), p.end());
    if (end != into.end()) {
      fprintf(stderr, "written outside the target folder: %s\n", p.c_str());
      std::abort();
    }
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory())) {
      fprintf(stderr, "not a folder or regular file: %s\n", p.c_str());
      std::abort();
    }
  }
  (void)gleanary::chrome::find_chromedriver_in_dir(into);
  return 0;
}

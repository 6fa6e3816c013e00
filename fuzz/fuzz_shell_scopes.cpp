// The file plugin's folder scope and the opener's address scope, on any path or address:
// neither crashes, and an allowed path is absolute, has no ".." step and lands (links
// followed) in one of the folders or on the one picked path, never elsewhere.
//
// Input: byte 0 picks the check (path, entry, address), byte 1 a folder of a small tree made
// once in a temp folder that the rest of the input is appended to.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/permissions.h"

using namespace gleanary;
namespace fs = std::filesystem;

namespace {

fs::path canonical_or_lexical(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// $HOME with its three folders (Desktop a link to a folder beside them), a folder outside
// with a picked file, and links that lead out, back in, and nowhere.
struct Tree {
  fs::path root;
  fs::path outside;
  fs::path picked;
  std::vector<fs::path> folders;  // resolved
  std::vector<std::string> prefixes;
  shell::FsScope* scope = nullptr;

  Tree() {
    char name[] = "/tmp/gleanary-fuzz-scope-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    root = name;
    const fs::path home = root / "home";
    outside = root / "outside";
    picked = outside / "picked.txt";
    for (const fs::path& d : {home / "Documents/sub", home / "Downloads", home / "real-desktop",
                              outside}) {
      fs::create_directories(d);
    }
    std::ofstream(home / "Documents/a.txt") << "a";
    std::ofstream(outside / "secret.txt") << "secret";
    std::ofstream(picked) << "picked";
    fs::create_directory_symlink(home / "real-desktop", home / "Desktop");
    fs::create_directory_symlink(outside, home / "Documents/out-link");
    fs::create_symlink(outside / "secret.txt", home / "Documents/secret-link");
    fs::create_directory_symlink(home / "Documents", home / "docs-link");
    fs::create_symlink(home / "loop", home / "loop");
    fs::create_directory_symlink("../../outside", home / "Downloads/relative-out");

    platform::UserFolders user;
    user.home = home;
    user.download = home / "Downloads";
    user.document = home / "Documents";
    user.desktop = home / "Desktop";
    scope = new shell::FsScope(user);
    scope->allow_picked(picked);
    for (const fs::path& f : {home, home / "Downloads", home / "Documents", home / "Desktop"}) {
      folders.push_back(fs::canonical(f));
    }
    prefixes = {"",
                "/",
                root.string() + "/",
                home.string() + "/",
                (home / "Documents").string() + "/",
                (home / "Downloads").string() + "/",
                (home / "Desktop").string() + "/",
                (home / "docs-link").string() + "/",
                (home / "Documents/out-link").string() + "/",
                outside.string() + "/"};
    // A plain array outlives every destructor that runs at exit.
    static char made[sizeof name];
    std::copy(std::begin(name), std::end(name), made);
    atexit([] {
      std::error_code ignored;
      fs::remove_all(made, ignored);
    });
  }

  static Tree& tree() {
    static Tree t;
    return t;
  }

  bool in_folders(const fs::path& p) const {
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) {
      return p == f || p.parent_path() == f;
    });
  }

  bool under_outside(const fs::path& p) const {
    const std::string text = p.string();
    const std::string out = outside.string();
    return text == out || text.starts_with(out + "/");
  }
};

bool has_parent_step(const fs::path& p) {
  return std::any_of(p.begin(), p.end(), [](const fs::path& c) { return c == ".."; });
}

void check_path(const Tree& t, const std::string& path, bool entry) {
  auto got = entry ? t.scope->check_entry(path) : t.scope->check(path);
  if (!got) {
    if (got.error() != "forbidden path: " + path) std::abort();
    return;
  }
  const fs::path given(path);
  if (path.empty() || !given.is_absolute() || has_parent_step(given)) std::abort();
  // Where the path really lands; an entry is taken as itself, only its folder followed.
  fs::path lands = canonical_or_lexical(given);
  if (entry && given.has_filename()) {
    lands = canonical_or_lexical(given.parent_path()) / given.filename();
  }
  if (lands == t.picked) return;
  if (!t.in_folders(lands) || t.under_outside(lands)) std::abort();
}

void check_address(std::string_view url) {
  const Status got = shell::check_opener_url(url);
  const std::size_t colon = url.find(':');
  bool expected = false;
  if (colon != std::string_view::npos) {
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string_view rest = url.substr(colon);
    expected = scheme == "mailto" || scheme == "tel" ||
               ((scheme == "http" || scheme == "https") && rest.starts_with("://"));
  }
  if (got.ok() != expected) std::abort();
  if (!got.ok() && got.error() != "forbidden url: " + std::string(url)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Tree& t = Tree::tree();
  const std::string tail(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 3) {
    case 0:
      check_path(t, t.prefixes[data[1] % t.prefixes.size()] + tail, false);
      break;
    case 1:
      check_path(t, t.prefixes[data[1] % t.prefixes.size()] + tail, true);
      break;
    default:
      check_address(tail);
      break;
  }
  return 0;
}

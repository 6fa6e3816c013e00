/*
 * Checks that no folder under src/shell includes a header from a folder above it. The test walks
 * the tree, ranks a file's first folder with layer_of(), and compares that with the rank of the
 * folder in each quoted include that starts with shell/.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The shell's folders from the floor up; the top of src/shell/ comes after them all.
const std::vector<std::string> kLayers = {"assets",    "base",   "web_process", "bridge",
                                          "resources", "window", "plugins"};

// A folder missing from kLayers ranks as the top, 7: it may include all the others, but no listed
// folder may include it.
int layer_of(const std::string& folder) {
  for (std::size_t i = 0; i < kLayers.size(); ++i) {
    if (kLayers[i] == folder) return static_cast<int>(i);
  }
  return static_cast<int>(kLayers.size());  // the top
}

// The shell folder a quoted include names ("" for one outside the shell), or "<top>".
std::string included_folder(const std::string& path) {
  if (path.rfind("shell/", 0) != 0) return "";
  const std::string rest = path.substr(6);
  const auto slash = rest.find('/');
  return slash == std::string::npos ? "<top>" : rest.substr(0, slash);
}

TEST(ShellIncludeLayers, EveryFolderIncludesOnlyItselfAndTheFoldersBelowIt) {
  const fs::path shell = fs::path(GLEANARY_SOURCE_DIR) / "src/shell";
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(shell)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), shell);
    // A path of one component is a file directly in src/shell.
    if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) {
      continue;  // the top may include anything
    }
    const std::string folder = relative.begin()->string();
    const int own = layer_of(folder);
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = included_folder(m[1]);
      if (target.empty()) continue;
      const int theirs = target == "<top>" ? static_cast<int>(kLayers.size()) : layer_of(target);
      EXPECT_LE(theirs, own) << relative.string() << " includes " << m[1];
    }
  }
  // Keeps the test from passing when the walk found few or no files to check.
  EXPECT_GT(files, 20);
}

}  // namespace

// Where the commands that write files put them when the folder is relative or left out, and
// that the names they are given never lead out of that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "interpreter/live_browser.h"

namespace gleanary::interpreter_test {
namespace {

namespace fs = std::filesystem;

using OutputFolders = LiveBrowser;

TEST_F(OutputFolders, RelativeOrEmptyFoldersLieInTheDownloadsFolderNeverTheWorkingDirectory) {
  open("table.html");
  // The Downloads folder as the user's desktop names it.
  fs::create_directories(home() / ".config");
  std::ofstream(home() / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Got\"\n";
  const fs::path downloads = home() / "Got";
  const fs::path work = home() / "work";
  fs::create_directories(work);
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(work);

  const json::Value rows = {{"row_selector", "tr.row"}, {"columns", R"([{"name":"N"}])"}};
  const struct {
    const char* command;
    json::Value params;
    const char* answer_key;  // the member that names the file written
    fs::path folder;
    const char* name;  // a pattern
  } cases[] = {
      {"structured_extract", rows, "output_file", downloads,
       R"(extracted-data_\d{8}_\d{6}\.csv)"},
      {"structured_extract",
       {{"row_selector", "tr.row"}, {"columns", "[]"}, {"save_location", "exports/csv"},
        {"output_file", "items"}},
       "output_file", downloads / "exports/csv", R"(items\.csv)"},
      {"structured_extract",
       {{"row_selector", "tr.row"}, {"columns", "[]"}, {"save_location", (home() / "abs").string()},
        {"output_file", "a"}},
       "output_file", home() / "abs", R"(a\.csv)"},
      {"extract_html", {{"selector", "table"}, {"save_location", "pages"}, {"filename", "t"}},
       "file_saved", downloads / "pages", R"(t_\d{8}_\d{6}\.html)"},
      {"take_screenshot", {{"save_folder", "shots"}, {"filename", "s.png"}}, "saved_path",
       downloads / "shots", R"(s\.png)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto outcome = run(c.command, c.params);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const fs::path written = (**outcome)[c.answer_key].get<std::string>();
    EXPECT_EQ(written.parent_path(), c.folder);
    EXPECT_TRUE(std::regex_match(written.filename().string(), std::regex(c.name))) << written;
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
  }
  fs::current_path(saved_cwd);
  EXPECT_TRUE(fs::is_empty(work));
  fs::remove(home() / ".config/user-dirs.dirs");
}

// Every file and folder below `root`, as paths relative to it.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_F(OutputFolders, FileNamesStayInsideTheirFolder) {
  open("table.html");
  const fs::path base = home() / "confined";
  const fs::path folder = base / "out";
  fs::create_directories(folder);
  const std::string absolute = (base / "abs.out").string();
  const json::Value rows = {{"row_selector", "tr.row"}, {"columns", R"([{"name":"N"}])"},
                            {"save_location", folder.string()}};
  auto with = [](json::Value params, const char* key, const std::string& name) {
    params[key] = name;
    return params;
  };
  const json::Value shot = {{"save_folder", folder.string()}};
  const json::Value html = {{"selector", "table"}, {"save_location", folder.string()}};

  const struct {
    const char* command;
    json::Value params;
    std::string name;
  } refused[] = {
      {"structured_extract", rows, "../escaped.csv"},
      {"structured_extract", rows, absolute},
      {"structured_extract", rows, "sub/x.csv"},
      {"structured_extract", rows, ".."},
      {"structured_extract", rows, std::string("x.csv\0y", 7)},
      {"take_screenshot", shot, absolute},
      {"take_screenshot", shot, "../up.png"},
      {"take_screenshot", shot, "."},
      {"extract_html", html, "../page"},
      {"extract_html", html, absolute},
      {"extract_html", html, "dir/"},
  };
  for (const auto& c : refused) {
    const char* key = std::string(c.command) == "structured_extract" ? "output_file" : "filename";
    SCOPED_TRACE(std::string(c.command) + " " + c.name);
    auto outcome = run(c.command, with(c.params, key, c.name));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Invalid file name '" + c.name +
                                   "': a file name must be a plain name inside its folder, "
                                   "without '/' and not '.' or '..'");
  }
  EXPECT_EQ(tree(base), std::vector<std::string>{"out"}) << "something was written";

  // Names that only look like steps out, the empty name and the default names are files in
  // the folder.
  const struct {
    const char* command;
    json::Value params;
    const char* key;  // the member that names the file written
    const char* name;  // a pattern
  } kept[] = {
      {"structured_extract", with(rows, "output_file", "a..b.csv"), "output_file", R"(a\.\.b\.csv)"},
      {"structured_extract", with(rows, "output_file", ""), "output_file", R"(\.csv)"},
      {"structured_extract", rows, "output_file", R"(extracted-data_\d{8}_\d{6}\.csv)"},
      {"take_screenshot", with(shot, "filename", "..hidden.png"), "saved_path", R"(\.\.hidden\.png)"},
      {"take_screenshot", with(shot, "filename", "back\\slash.png"), "saved_path", R"(back\\slash\.png)"},
      {"take_screenshot", shot, "saved_path", R"(screenshot_[-0-9a-f]{36}\.png)"},
      {"extract_html", with(html, "filename", ""), "file_saved", R"(_\d{8}_\d{6}\.html)"},
      {"extract_html", with(html, "filename", "...x"), "file_saved", R"(\.\.\.x_\d{8}_\d{6}\.html)"},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(c.params.dump());
    auto outcome = run(c.command, c.params);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const fs::path written = (**outcome)[c.key].get<std::string>();
    EXPECT_EQ(written.parent_path(), folder);
    EXPECT_TRUE(std::regex_match(written.filename().string(), std::regex(c.name))) << written;
    EXPECT_TRUE(fs::is_regular_file(written)) << written;
  }
  EXPECT_EQ(tree(base).size(), 1u + std::size(kept));
}

}  // namespace
}  // namespace gleanary::interpreter_test

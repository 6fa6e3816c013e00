// Where the commands that write files put them: relative or empty folders lie in the
// Downloads folder, and the names they are given are joined to their folder as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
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

// `text` as a regular expression matching exactly itself.
std::string quoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// A file name is joined to its folder as written: it may name a sub-folder, step up with
// "..", and a screenshot's absolute name takes the folder's place. The CSV and HTML paths are
// the folder, "/" and the name, so an absolute name there lies below the folder. Only a name
// holding a NUL is refused, before anything is written. The longest name the file system
// takes is written too.
TEST_F(OutputFolders, FileNamesAreJoinedToTheirFolderAsWritten) {
  open("table.html");
  const fs::path base = home() / "named";
  const fs::path folder = base / "out";
  fs::create_directories(folder / "sub");
  const std::string out = folder.string();
  const std::string stamp = R"(_\d{8}_\d{6})";
  const std::string nul("a\0b", 3);
  const std::string longest(255, 'n');

  const json::Value csv = {{"row_selector", "tr.row"}, {"columns", R"([{"name":"N"}])"},
                           {"save_location", out}};
  const json::Value shot = {{"save_folder", out}};
  const json::Value html = {{"selector", "table"}, {"save_location", out}};
  const struct {
    const char* command;
    std::optional<std::string> name;  // none: left out
    std::string reported;  // a pattern for the path the answer names; "" when refused
    fs::path lands_in;     // the folder the file is found in
    std::string error;     // when refused
  } cases[] = {
      {"structured_extract", "plain.csv", quoted(out + "/plain.csv"), folder, ""},
      {"structured_extract", "sub/x.csv", quoted(out + "/sub/x.csv"), folder / "sub", ""},
      {"structured_extract", "../up.csv", quoted(out + "/../up.csv"), base, ""},
      {"structured_extract", (base / "abs.csv").string(), "", {}, "No such file or directory"},
      {"structured_extract", longest.substr(4) + ".csv", quoted(out + "/" + longest.substr(4) + ".csv"),
       folder, ""},
      {"structured_extract", nul, "", {},
       "Invalid file name '" + nul + "': a file name must not hold a NUL character"},
      {"structured_extract", "a..b.csv", quoted(out + "/a..b.csv"), folder, ""},
      {"structured_extract", "", quoted(out + "/.csv"), folder, ""},
      {"structured_extract", std::nullopt, quoted(out + "/extracted-data") + stamp + R"(\.csv)",
       folder, ""},
      {"take_screenshot", "plain.png", quoted(out + "/plain.png"), folder, ""},
      {"take_screenshot", "sub/x.png", quoted(out + "/sub/x.png"), folder / "sub", ""},
      {"take_screenshot", "../up.png", quoted(out + "/../up.png"), base, ""},
      {"take_screenshot", (base / "abs.png").string(), quoted((base / "abs.png").string()), base,
       ""},
      {"take_screenshot", longest, quoted(out + "/" + longest), folder, ""},
      {"take_screenshot", nul, "", {},
       "Invalid file name '" + nul + "': a file name must not hold a NUL character"},
      {"take_screenshot", "..hidden.png", quoted(out + "/..hidden.png"), folder, ""},
      {"take_screenshot", "back\\slash.png", quoted(out + "/back\\slash.png"), folder, ""},
      {"take_screenshot", std::nullopt, quoted(out) + R"(/screenshot_[-0-9a-f]{36}\.png)", folder,
       ""},
      {"extract_html", "plain", quoted(out + "/plain") + stamp + R"(\.html)", folder, ""},
      {"extract_html", "sub/x", quoted(out + "/sub/x") + stamp + R"(\.html)", folder / "sub", ""},
      {"extract_html", "../up", quoted(out + "/../up") + stamp + R"(\.html)", base, ""},
      {"extract_html", (base / "abs").string(), "", {}, "No such file or directory"},
      {"extract_html", nul, "", {},
       "Invalid file name '" + nul + "': a file name must not hold a NUL character"},
      {"extract_html", "", quoted(out + "/") + stamp + R"(\.html)", folder, ""},
      {"extract_html", "...x", quoted(out + "/...x") + stamp + R"(\.html)", folder, ""},
  };
  std::size_t written = 0;
  for (const auto& c : cases) {
    const bool is_csv = std::string(c.command) == "structured_extract";
    json::Value params = is_csv ? csv : std::string(c.command) == "take_screenshot" ? shot : html;
    if (c.name) params[is_csv ? "output_file" : "filename"] = *c.name;
    SCOPED_TRACE(std::string(c.command) + " " + c.name.value_or("(left out)"));
    auto outcome = run(c.command, params);
    if (!c.error.empty()) {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), c.error);
      continue;
    }
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const char* key = is_csv ? "output_file" : std::string(c.command) == "take_screenshot"
                                                   ? "saved_path"
                                                   : "file_saved";
    const std::string reported = (**outcome)[key].get<std::string>();
    EXPECT_TRUE(std::regex_match(reported, std::regex(c.reported))) << reported;
    EXPECT_TRUE(fs::is_regular_file(reported)) << reported;
    EXPECT_EQ(fs::canonical(reported).parent_path(), fs::canonical(c.lands_in)) << reported;
    ++written;
  }
  // The written files and the two folders; no temporary file is left beside any of them.
  EXPECT_EQ(tree(base).size(), 2u + written) << ::testing::PrintToString(tree(base));
}

}  // namespace
}  // namespace gleanary::interpreter_test

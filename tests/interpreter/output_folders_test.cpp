// Where the commands that write files put them when the folder is relative or left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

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

}  // namespace
}  // namespace gleanary::interpreter_test

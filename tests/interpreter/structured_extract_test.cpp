// Structured extraction to CSV on a live browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "interpreter/live_browser.h"
#include "support/files.h"

namespace gleanary::interpreter_test {
namespace {

using StructuredExtract = LiveBrowser;

using gleanary::testing::read_file;

// The column list travels as JSON text inside the parameters, not as a nested array. Each entry
// reaches its cell differently: rendered text, a script run with ROW as the table row, an
// attribute, or the element's inner markup. The last entry has no selector, so the attribute is
// read from the row itself, giving r1 and r2. The entries' order is the order of the CSV columns.
const char* kColumns = R"([
  {"name":"Name","selector":".name"},
  {"name":"Price","selector":".price"},
  {"name":"Id","isJs":true,"jsCode":"ROW.dataset.id"},
  {"name":"Link","selector":".link a","attribute":"href"},
  {"name":"Html","selector":".link","attribute":"html"},
  {"name":"Row","attribute":"data-id"}
])";

// The name is passed without an extension, and the tests find the file as items.csv. No
// include_headers is given, so these runs rely on the default, which writes a header.
json::Value extract_params(const std::filesystem::path& folder, const std::string& mode) {
  return {{"row_selector", "tr.row"}, {"columns", kColumns},     {"save_location", folder.string()},
          {"output_file", "items"},   {"file_mode", mode}};
}

// The three runs share one file and must stay in this order: the first creates it, and each later
// one is judged by what it does to the content already there.
TEST_F(StructuredExtract, WritesExactCsvAndAppendsWithoutASecondHeader) {
  open("table.html");
  const auto folder = home() / "csv" / "nested";
  auto created = run("structured_extract", extract_params(folder, "create"));
  ASSERT_TRUE(created.ok()) << created.error();
  const json::Value& result = **created;
  const std::string path = folder.string() + "/items.csv";
  // A cell holding a comma or a quote is wrapped in quotes, and quotes inside it are doubled: the
  // price "q" becomes """q""", while x,1 only gains the outer pair. Empty cells stay bare, hence
  // the adjacent commas in the second row.
  const std::string expected =
      "Name,Price,Id,Link,Html,Row\n"
      "\"x,1\",\"\"\"q\"\"\",r1,/a,\"<a href=\"\"/a\"\">A</a>\",r1\n"
      "plain,,r2,,,r2\n";  // the driver trims rendered text
  EXPECT_EQ(read_file(path), expected);

  // Collecting the keys by iteration checks their order too. The answer keeps the order of
  // insertion, with success before message, not an alphabetical one.
  std::vector<std::string> keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "message", "rows_extracted", "columns",
                                            "output_file", "file_size", "file_mode",
                                            "file_existed", "csv_data", "extracted_data",
                                            "data_for_chaining"}));
  EXPECT_EQ(result["message"], "Successfully extracted 2 rows and saved to new file " + path);
  EXPECT_EQ(result["rows_extracted"], 2);
  EXPECT_EQ(result["columns"], 6);
  EXPECT_EQ(result["file_size"], expected.size());
  EXPECT_EQ(result["file_existed"], false);
  // Three entries are the header and two data rows. The extracted_data member leaves the header
  // out, so its first cell is already x,1, held raw without CSV quoting.
  EXPECT_EQ(result["csv_data"].size(), 3u);
  EXPECT_EQ(result["extracted_data"][0][0], "x,1");
  EXPECT_EQ(result["extracted_data"], result["data_for_chaining"]);

  auto appended = run("structured_extract", extract_params(folder, "append"));
  ASSERT_TRUE(appended.ok()) << appended.error();
  // Everything after the first line break, which is the two data rows. This works because no
  // header name contains a line break.
  const std::string data_rows = expected.substr(expected.find('\n') + 1);
  EXPECT_EQ(read_file(path), expected + data_rows);
  EXPECT_EQ((**appended)["file_existed"], true);
  // The size is that of the whole file after appending, not of the bytes this run added.
  EXPECT_EQ((**appended)["file_size"], expected.size() + data_rows.size());
  EXPECT_EQ((**appended)["message"],
            "Successfully extracted 2 rows and appended to existing file " + path);
  EXPECT_EQ((**appended)["csv_data"][0][0], "Name");  // the header stays in the data

  // The mode is compared with its case: "Append" is not "append", so the file is written afresh.
  // It holds two data rows again, where a further append would have left six, yet the answer
  // echoes the mode as given and still reports that the file existed.
  auto recreated = run("structured_extract", extract_params(folder, "Append"));
  ASSERT_TRUE(recreated.ok());
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ((**recreated)["file_existed"], true);
  EXPECT_EQ((**recreated)["file_mode"], "Append");
}

// With no matching rows the command answers before it creates the folder. The output_file member
// is then the bare default name, not a path.
TEST_F(StructuredExtract, NoRowsAnswersTheShortObjectAndTouchesNoFile) {
  open("table.html");
  const auto folder = home() / "never";
  json::Value params = {{"row_selector", "tr.none"},
                        {"columns", R"([{"name":"a"},{"name":"b"}])"},
                        {"save_location", folder.string()}};
  auto outcome = run("structured_extract", params);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(json::Value(**outcome).dump(),
            R"({"message":"No rows found","rows_extracted":0,"columns":2,"output_file":"extracted-data.csv"})");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(StructuredExtract, UnnamedColumnWithHeadersFailsOnTheFieldCount) {
  open("table.html");
  // The implicit wait starts at 5 s so that the 30 s read afterwards can only come from the
  // command, which sets it even when it fails.
  ASSERT_TRUE(session().set_timeouts(webdriver::Timeouts{std::nullopt, std::nullopt, 5000}).ok());
  const auto folder = home() / "uneven";
  json::Value params = {{"row_selector", "//tr[@class='row']"},
                        {"columns", R"([{"selector":".name"}])"},
                        {"save_location", folder.string()},
                        {"output_file", "u.csv"}};
  auto outcome = run("structured_extract", params);
  ASSERT_FALSE(outcome.ok());
  // The nameless column adds nothing to the header, so that record has 0 fields while the first
  // data row has 1, and the writer refuses the mismatch.
  EXPECT_EQ(outcome.error(),
            "CSV error: found record with 1 fields, but the previous record has 0 fields");
  EXPECT_EQ(implicit_wait_ms(), 30000u);
  EXPECT_EQ(read_file(folder / "u.csv"), "\"\"\n");  // what came before the refusal stays
}

TEST_F(StructuredExtract, ScriptColumnsReportErrorsAsCellText) {
  open("table.html");
  const auto folder = home() / "scripts";
  // A column counts as a script through either input_type "js" or isJs true. The page's own script
  // failures must not fail the command; they end up in the cells.
  json::Value params = {
      {"row_selector", "tr.row"},
      {"columns", R"js([
        {"name":"Throw","input_type":"js","jsCode":"ROW.missing.deeper"},
        {"name":"Null","isJs":true,"jsCode":"null"},
        {"name":"Obj","isJs":true,"jsCode":"({a:1})"},
        {"name":"Syntax","isJs":true,"jsCode":"(("},
        {"name":"Price","isJs":true,"jsCode":"ROW.querySelector('.price').innerText"}
      ])js"},
      {"save_location", folder.string()},
      {"output_file", "s"},
      {"include_headers", "false"}};
  auto outcome = run("structured_extract", params);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const json::Value& first = (**outcome)["extracted_data"][0];
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // rest of the text comes from the browser and is not pinned.
  EXPECT_EQ(first[0].get<std::string>().rfind("ERROR: ", 0), 0u) << first[0];
  EXPECT_EQ(first[1], "");
  EXPECT_EQ(first[2], "[object Object]");
  // A script that does not parse leaves an empty cell, the same as null, whereas one that throws
  // leaves the ERROR text.
  EXPECT_EQ(first[3], "");
  EXPECT_EQ(first[4], "\"q\"");
  EXPECT_EQ((**outcome)["csv_data"][0][0], "Throw");  // the string "false" counts as absent

  // The same script gave r1 when the rows came from the CSS selector tr.row. With rows chosen by
  // XPath the cell holds an ERROR text, and the command still succeeds.
  params["row_selector"] = "//tr[@class='row']";
  params["columns"] = R"([{"name":"Id","isJs":true,"jsCode":"ROW.dataset.id"}])";
  auto by_xpath = run("structured_extract", params);
  ASSERT_TRUE(by_xpath.ok()) << by_xpath.error();
  EXPECT_EQ((**by_xpath)["extracted_data"][0][0].get<std::string>().rfind("ERROR: ", 0), 0u);
}

}  // namespace
}  // namespace gleanary::interpreter_test

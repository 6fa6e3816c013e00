/*
 * Reads a table off the current page, one record for each element that matches the row selector
 * and one cell for each column definition, and writes it as CSV. Parameters, column JSON and file
 * name are checked before the browser is asked for rows. The cells are all collected in memory
 * before the folder or file is touched, so a failed read leaves no partial export. The target file
 * is then chosen with the help of ctx.run_files, which lets a later create-mode write of the same
 * run add to the file an earlier one started. The answer repeats the rows, so later steps need not
 * read the file.
 */
#include "scrapper/commands/structured_extract.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "json/text_parser.h"
#include "json/writer.h"
#include "logging/console.h"
#include "platform/file_writes.h"
#include "scrapper/commands/commands.h"
#include "scrapper/commands/element_reads.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/csv_writer.h"
#include "scrapper/element_search.h"
#include "scrapper/file_timestamp.h"
#include "scrapper/output_folder.h"
#include "scrapper/session_setup.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

namespace {

constexpr const char* kDefaultOutputFile = "extracted-data.csv";

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// `expected` must already be lower case, because only `text` is folded: "JS" matches "js", but
// nothing with letters matches an upper-case `expected`. The cast keeps bytes above 127 from
// reaching tolower as negative values, which would be undefined behavior.
bool equals_ignoring_ascii_case(const std::string& text, std::string_view expected) {
  if (text.size() != expected.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != expected[i]) return false;
  }
  return true;
}

// Serves the error message of parse_columns, which calls it only for values that are not arrays.
// Whatever passes the tests above the last line is taken to be a number.
std::string kind_name(const json::Value& value) {
  if (value.is_object()) return "map";
  if (value.is_string()) return "string";
  if (value.is_boolean()) return "boolean";
  if (value.is_null()) return "null";
  return "number";
}

// A script's answer that is not a string, as text: its JSON form without enclosing quotes.
std::string answer_text(const json::Value& answer) {
  // Taken directly so that quotes and line breaks inside the text reach the cell as they are; the
  // JSON form would escape them.
  if (answer.is_string()) return answer.get<std::string>();
  std::string text = json::write(answer);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The script finds its row again by position, so `index` must count the matches of the same
// `row_selector`. If the driver reports an error, as for code that does not parse, the cell is
// empty and the extraction goes on. An exception thrown while the code runs comes back as cell
// text starting with "ERROR: ".
std::string script_cell(const CommandContext& ctx, const ColumnDefinition& column,
                        const std::string& row_selector, std::size_t index) {
  const std::string script = column_script(row_selector, index, column.code);
  console_line("🔍 Executing JS for column '" + column.label() + "': " + script);
  auto answer = ctx.driver.execute_script(script);
  if (!answer) return "";
  std::string cell = answer_text(*answer);
  console_line("🔍 JS result for column '" + column.label() + "': '" + cell + "'");
  return cell;
}

// A failed read and an absent attribute both give an empty string, so an unreadable element costs
// one cell and not the export.
std::string read_cell(webdriver::Session& driver, const webdriver::Element& element,
                      const std::string& attribute) {
  if (attribute == "text") {
    auto text = driver.text(element);
    return text ? *text : "";
  }
  // "html" reads the element's inner HTML, which is a property (read_attribute knows).
  auto value = read_attribute(driver, element, attribute == "html" ? "innerHTML" : attribute);
  // The outer check asks whether the read worked, the inner one whether the attribute has a value.
  return value && value->has_value() ? **value : "";
}

// One element column's cell; only a failed Set Timeouts fails the command.
Result<std::string> element_cell(const CommandContext& ctx, const ColumnDefinition& column,
                                 const webdriver::Element& row) {
  if (column.selector.empty()) return read_cell(ctx.driver, row, column.attribute);
  // With no implicit wait a missing element is answered at once. Otherwise each gap in the table
  // could cost the full wait, multiplied by rows and columns.
  if (auto set = set_implicit_wait(ctx, 0); !set) return std::move(set).take_error();
  auto found = ctx.driver.find_element_from(row, webdriver::Locator::css(column.selector));
  // Restored before the search result is examined, so the session gets its wait back whether or
  // not the element was found.
  if (auto set = set_implicit_wait(ctx, kRestoredImplicitWaitMs); !set) {
    return std::move(set).take_error();
  }
  if (!found) return std::string();
  return read_cell(ctx.driver, *found, column.attribute);
}

json::Value rows_json(const std::vector<std::vector<std::string>>& rows) {
  json::Value out = json::Value::array();
  for (const auto& row : rows) {
    json::Value cells = json::Value::array();
    for (const auto& cell : row) cells.push_back(cell);
    out.push_back(std::move(cells));
  }
  return out;
}

// Where an export goes and how it is written. `existed` can be true while `append` is false:
// create mode then replaces a file that was there before.
struct CsvTarget {
  std::string path;
  bool existed = false;
  bool append = false;
};

// What an export names as its file, before create mode adds a time to the name.
std::string requested_file(const std::string& folder, const std::string& output_file) {
  return folder + "/" + output_file;
}

// In create mode only the run's first write to a file starts it; the run's later writes to
// it (a loop over pages) add their rows, so no pass erases an earlier one.
CsvTarget csv_target(const CommandContext& ctx, const std::string& folder,
                     const std::string& output_file, const std::string& file_mode) {
  // With an error code, exists() returns false instead of throwing, so a path that cannot be
  // examined counts as absent.
  std::error_code ec;
  CsvTarget target;
  const bool append_mode = file_mode == "append";
  if (!append_mode && ctx.run_files != nullptr) {
    // Looked up by the requested name, because the real one may carry a time that differs on the
    // next call. The second page of a loop with the default name thus finds the first page's file.
    // If that file has since been deleted, the code below starts a new one.
    auto created = ctx.run_files->created_for(requested_file(folder, output_file));
    if (created && std::filesystem::exists(*created, ec)) {
      target.path = *created;
      target.existed = true;
      target.append = true;
      return target;
    }
  }
  target.path = folder + "/" + csv_file_name(output_file, file_mode);
  target.existed = std::filesystem::exists(target.path, ec);
  // Append mode on a missing file becomes a plain creation, which also brings back the header row.
  target.append = append_mode && target.existed;
  return target;
}

// Writes the records: a new file replaces the old one whole, an append adds whole records or
// nothing. Records accepted before a refused one are written before the refusal is reported.
Result<std::uintmax_t> write_csv(const CsvTarget& target,
                                 const std::vector<std::vector<std::string>>& records) {
  CsvWriter writer;
  // Starts as success and changes only if the writer refuses a record; the loop stops there, so
  // later records are not tried.
  Status refused;
  for (const auto& record : records) {
    refused = writer.write_record(record);
    if (!refused) break;
  }
  Status written = target.append ? platform::append_to_file(target.path, writer.buffer())
                                 : platform::replace_file(target.path, writer.buffer());
  // A write error takes precedence over a refused record, since then even the accepted records
  // were not stored.
  if (!written) return std::move(written).take_error();
  if (!refused) return std::move(refused).take_error();
  std::error_code ec;
  // Measured on disk after the write, so an append reports the whole file and not just the added
  // rows.
  const auto size = std::filesystem::file_size(target.path, ec);
  if (ec) return make_error(ec.message());
  return size;
}

}  // namespace

// Missing keys and values of the wrong type take defaults instead of failing. A definition with
// only a name and the selector ".price" becomes an element column that reads "text".
ColumnDefinition ColumnDefinition::from_json(const json::Value& value) {
  ColumnDefinition column;
  if (!value.is_object()) return column;
  auto text = [&value](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  column.name = text("name");
  column.selector = text("selector").value_or("");
  column.attribute = text("attribute").value_or("text");
  auto is_js = value.find("isJs");
  const auto input_type = text("input_type");
  // Either mark is enough: a boolean true in "isJs", or "input_type" spelling "js" in any case.
  // The string "true" in "isJs" does not count.
  column.script = (is_js != value.end() && is_js->is_boolean() && is_js->get<bool>()) ||
                  (input_type && equals_ignoring_ascii_case(*input_type, "js"));
  // Without "jsCode" the selector text serves as the expression, so a script column may carry its
  // code under either key.
  column.code = text("jsCode").value_or(column.selector);
  return column;
}

Result<std::vector<ColumnDefinition>> parse_columns(const std::string& text) {
  auto parsed = json::parse_text(text);
  if (!parsed) return make_error("Invalid columns JSON: " + parsed.error());
  if (!parsed->is_array()) {
    return make_error("Invalid columns JSON: invalid type: " + kind_name(*parsed) +
                      ", expected a sequence");
  }
  std::vector<ColumnDefinition> columns;
  // An entry that is not an object still yields a default column, so the result is as long as the
  // JSON array.
  for (const auto& element : *parsed) columns.push_back(ColumnDefinition::from_json(element));
  return columns;
}

std::vector<std::string> column_header_names(const std::vector<ColumnDefinition>& columns) {
  std::vector<std::string> names;
  for (const auto& column : columns) {
    if (column.name) names.push_back(*column.name);
  }
  return names;
}

// The outer function binds ROW to the chosen match and catches what the code throws; the inner one
// returns the code's value. For index 2 and the code ROW.id, the binding ends in [2] and the inner
// function returns ROW.id.
std::string column_script(const std::string& row_selector, std::size_t index,
                          const std::string& code) {
  const std::string binding = fmt::format("var ROW = document.querySelectorAll({})[{}];",
                                          quoted_text(row_selector), index);
  // The code follows "return", so it must be an expression, not a statement. Null and undefined
  // become empty text and other values pass through String(), so the number 5 arrives as "5".
  return "return (function() { try { " + binding + " let __val = (function() { return " + code +
         " })(); return (__val === undefined || __val === null) ? '' : String(__val); } "
         "catch(e) { console.error('JS Error:', e); return 'ERROR: ' + e.message; } })();";
}

std::string csv_file_name(const std::string& output_file, const std::string& file_mode,
                          SystemTime at) {
  // Appending needs the same name each time, so no time is added and "a.csv.csv" stays as it is.
  if (file_mode == "append") return ends_with(output_file, ".csv") ? output_file
                                                                   : output_file + ".csv";
  // Create mode reduces repeated suffixes to one: "a", "a.csv" and "a.csv.csv" all end as "a.csv".
  std::string base = output_file;
  while (ends_with(base, ".csv")) base.resize(base.size() - 4);
  // Only the default name gets a time, which keeps unnamed exports from different times apart. A
  // chosen name is kept, so a new run may replace its older file.
  if (output_file == kDefaultOutputFile) return base + "_" + file_timestamp(at) + ".csv";
  return base + ".csv";
}

CommandOutcome structured_extract(const CommandContext& ctx, const ParamMap& params) {
  auto row_selector = get_string_param(params, "row_selector");
  if (!row_selector) return failure(std::move(row_selector));
  auto columns_text = get_string_param(params, "columns");
  if (!columns_text) return failure(std::move(columns_text));
  const std::string output_file = string_param_or(params, "output_file", kDefaultOutputFile);
  const std::string save_location = string_param_or(params, "save_location", "");
  const bool include_headers = bool_param_or(params, "include_headers", true);
  const std::string file_mode = string_param_or(params, "file_mode", "create");
  // Checked this early so that a refused name does not cost a whole extraction.
  if (auto named = check_file_name(output_file); !named) return failure(std::move(named));

  auto columns = parse_columns(*columns_text);
  if (!columns) return failure(std::move(columns));
  // Element columns use these handles while script columns query the page again by position, so
  // the two describe the same row only as long as the page keeps its rows in place.
  auto rows = find_rows_immediately(ctx, *row_selector);
  if (!rows) return failure(std::move(rows));
  // No match is a success that creates neither folder nor file; `output_file` is then the
  // requested name and not a path.
  if (rows->empty()) {
    json::Value result = json::Value::object();
    result["message"] = "No rows found";
    result["rows_extracted"] = 0;
    result["columns"] = columns->size();
    result["output_file"] = output_file;
    return with_data(std::move(result));
  }

  console_line(fmt::format("📊 Found {} rows to extract from", rows->size()));
  std::vector<std::vector<std::string>> data_rows;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    std::vector<std::string> cells;
    // Both branches add exactly one cell, so the cells of a row line up with the column
    // definitions.
    for (const auto& column : *columns) {
      if (column.script) {
        cells.push_back(script_cell(ctx, column, *row_selector, i));
        continue;
      }
      auto cell = element_cell(ctx, column, (*rows)[i]);
      if (!cell) return failure(std::move(cell));
      cells.push_back(std::move(cell).value());
    }
    data_rows.push_back(std::move(cells));
  }
  console_line(
      fmt::format("✅ Extracted {} rows with {} columns", data_rows.size(), columns->size()));

  auto folder = output_folder(save_location);
  if (!folder) return failure(std::move(folder));
  std::error_code ec;
  if (!std::filesystem::exists(*folder, ec)) {
    std::filesystem::create_directories(*folder, ec);
    if (ec) return make_error(ec.message());
  }
  const CsvTarget target = csv_target(ctx, *folder, output_file, file_mode);

  const auto headers = column_header_names(*columns);
  std::vector<std::vector<std::string>> records;
  // The header belongs only at the start of a file, so an append leaves it out. The "csv_data"
  // answer below includes it even then.
  if (include_headers && !target.append) records.push_back(headers);
  records.insert(records.end(), data_rows.begin(), data_rows.end());
  auto size = write_csv(target, records);
  if (!size) return failure(std::move(size));
  // Remembered only after a successful write that started the file in create mode, so csv_target
  // can find it on the run's next pass. Without run_files, each create-mode call starts its file
  // anew.
  if (!target.append && file_mode != "append" && ctx.run_files != nullptr) {
    ctx.run_files->remember(requested_file(*folder, output_file), target.path);
  }

  const std::string status =
      target.append ? "appended to existing file" : "saved to new file";
  console_line(fmt::format("📁 CSV file {}: {} ({} bytes)", status, target.path, *size));

  std::vector<std::vector<std::string>> table;
  if (include_headers) table.push_back(headers);
  table.insert(table.end(), data_rows.begin(), data_rows.end());
  json::Value extracted = rows_json(data_rows);
  json::Value result = json::Value::object();
  result["success"] = true;
  result["message"] = fmt::format("Successfully extracted {} rows and {} {}", rows->size(),
                                  status, target.path);
  result["rows_extracted"] = rows->size();
  result["columns"] = columns->size();
  result["output_file"] = target.path;
  result["file_size"] = *size;
  result["file_mode"] = file_mode;
  result["file_existed"] = target.existed;
  result["csv_data"] = rows_json(table);
  result["extracted_data"] = extracted;
  // Must come after the copy into "extracted_data", because the move gives up the contents of
  // `extracted`.
  result["data_for_chaining"] = std::move(extracted);
  return with_data(std::move(result));
}

}  // namespace gleanary::scrapper::commands

#pragma once
// The pieces of structured extraction that need no browser: column definitions, the header
// row, the script of a script column and the CSV file name.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/time.h"
#include "json/value.h"

namespace gleanary::scrapper::commands {

struct ColumnDefinition {
  std::optional<std::string> name;
  std::string selector;          // empty: the row element itself
  std::string attribute = "text";  // "text", "html" or an attribute name
  bool script = false;
  std::string code;              // the expression of a script column

  // Read by key; a value that is not an object reads like an empty object.
  static ColumnDefinition from_json(const json::Value& value);
  std::string label() const { return name.value_or("unknown"); }
};

// The JSON text of the `columns` parameter: an array, or "Invalid columns JSON: {}".
Result<std::vector<ColumnDefinition>> parse_columns(const std::string& text);

// The names of the columns that have one, in column order.
std::vector<std::string> column_header_names(const std::vector<ColumnDefinition>& columns);

// The script that evaluates a column's code for row `index` of `row_selector`.
std::string column_script(const std::string& row_selector, std::size_t index,
                          const std::string& code);

// The CSV file's name for `output_file` in `file_mode`.
std::string csv_file_name(const std::string& output_file, const std::string& file_mode,
                          SystemTime at = now());

}  // namespace gleanary::scrapper::commands

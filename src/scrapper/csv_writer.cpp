/*
 * Builds CSV text in memory. write_record compares a record's width with the first one's before
 * touching the buffer, then appends its fields through csv_field, so a refused record leaves no
 * partial line.
 */
#include "scrapper/csv_writer.h"

#include <fmt/format.h>

namespace gleanary::scrapper {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // With the outer quotes, a "b" becomes "a ""b""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

Status CsvWriter::write_record(const std::vector<std::string>& fields) {
  if (field_count_ && *field_count_ != fields.size()) {
    return make_error(fmt::format(
        "CSV error: found record with {} fields, but the previous record has {} fields",
        fields.size(), *field_count_));
  }
  // Set before the empty-record branch, so a first record without fields fixes the width at 0.
  if (!field_count_) field_count_ = fields.size();
  // A record without fields, or with one empty field, would be an empty line: write "".
  if (fields.empty() || (fields.size() == 1 && fields[0].empty())) {
    buffer_ += "\"\"\n";
    return {};
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) buffer_ += ',';
    buffer_ += csv_field(fields[i]);
  }
  buffer_ += '\n';
  return {};
}

}  // namespace gleanary::scrapper

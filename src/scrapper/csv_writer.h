#pragma once
// CSV records as structured extraction writes them: comma separated, LF after every record,
// a field quoted only when it holds a comma, a double quote, CR or LF (quotes doubled
// inside), and every record with the field count of the first one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gleanary::scrapper {

// One field as written.
std::string csv_field(std::string_view text);

class CsvWriter {
 public:
  // Adds one record to the buffer. Fails, adding nothing, with "CSV error: found record with
  // {} fields, but the previous record has {} fields" when its field count differs from the
  // first record's.
  Status write_record(const std::vector<std::string>& fields);
  // Everything accepted so far.
  const std::string& buffer() const { return buffer_; }

 private:
  std::optional<std::size_t> field_count_;
  std::string buffer_;
};

}  // namespace gleanary::scrapper

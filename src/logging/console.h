#pragma once
// The program's console lines. Each line goes out in one write and is flushed at once, so
// lines of tasks running side by side never mix.
#include <string_view>

namespace gleanary::logging {

// One line on standard output.
void console_line(std::string_view line);

// One line on standard error.
void console_error_line(std::string_view line);

}  // namespace gleanary::logging

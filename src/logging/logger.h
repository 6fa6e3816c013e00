#pragma once
// The log file: <roaming>/gleanary/logs/gleanary.log, one UTC-stamped line per entry.
// The level functions never fail their caller; a line that cannot be written is dropped.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/time.h"

namespace gleanary::logging {

// Makes the log folder, opens the log file for appending (mode 0600 when created) and
// holds it in the process-wide file slot, closing the file held before. Returns the log
// folder, or "Failed to get user data directory" / the system's error text.
Result<std::filesystem::path> init_logger();

// The log folder, set up through init_logger by the first call that finds it unset.
Result<std::filesystem::path> log_path();

// Appends one line to the held file; success when no file is held.
Status write_log(std::string_view level, std::string_view message);

void log_info(std::string_view message);
void log_warn(std::string_view message);
void log_error(std::string_view message);

// "[2025-06-30 14:05:09.042] INFO: message\n" (UTC, milliseconds cut, not rounded).
std::string format_log_line(SystemTime time, std::string_view level, std::string_view message);

namespace detail {
// Empties both process-wide slots, closing the held file; lets tests start from scratch.
void reset_logger_slots();
}  // namespace detail

}  // namespace gleanary::logging

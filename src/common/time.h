#pragma once
// Times as the system writes them: RFC 3339 in UTC with a numeric offset, and stamps for
// file names.
#include <chrono>
#include <string>

namespace gleanary {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

SystemTime now();

// "2024-05-01T10:20:30.123+00:00": fraction of 0, 3, 6 or 9 digits, the shortest exact one.
std::string rfc3339_utc(SystemTime t);
std::string now_rfc3339();

// strftime-style pattern in UTC, with "%.3f" standing for a dot and the milliseconds (the
// form log lines and file names use).
std::string format_utc(SystemTime t, const std::string& pattern);

}  // namespace gleanary

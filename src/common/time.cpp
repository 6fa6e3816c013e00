/*
 * Formats UTC times from a nanosecond clock value. Both formatters first use split to separate
 * whole seconds, which gmtime_r takes, from the fraction, which is printed separately.
 */
#include "common/time.h"

#include <ctime>

#include <fmt/format.h>

namespace gleanary {

SystemTime now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

namespace {

struct Split {
  std::time_t seconds;
  long long nanos;  // 0..999'999'999
};

Split split(SystemTime t) {
  auto ns = t.time_since_epoch().count();
  long long secs = ns / 1'000'000'000;
  long long rem = ns % 1'000'000'000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ns becomes second -1
  // with 999'999'999 nanos, keeping the fraction non-negative.
  if (rem < 0) {
    rem += 1'000'000'000;
    --secs;
  }
  return {static_cast<std::time_t>(secs), rem};
}

std::string format_tm(const std::tm& tm, long long nanos, const std::string& pattern) {
  // Expand our "%.3f" first; strftime knows nothing of it.
  std::string expanded;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 4, "%.3f") == 0) {
      expanded += fmt::format(".{:03}", nanos / 1'000'000);
      i += 3;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] != '.') {
      expanded += pattern[i];
      expanded += pattern[++i];
    } else {
      expanded += pattern[i];
    }
  }
  char buf[256];
  // A result that does not fit the buffer makes strftime return 0, which gives an empty text.
  std::size_t n = std::strftime(buf, sizeof buf, expanded.c_str(), &tm);
  return std::string(buf, n);
}

}  // namespace

std::string rfc3339_utc(SystemTime t) {
  auto [secs, nanos] = split(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    // 120'000'000 nanos print as ".120" and 5'000 as ".000005"; zero padding keeps the place
    // value.
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return rfc3339_utc(now()); }

std::string format_utc(SystemTime t, const std::string& pattern) {
  auto [secs, nanos] = split(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return format_tm(tm, nanos, pattern);
}

}  // namespace gleanary

/*
 * Converts doubles to integers by handling NaN and out-of-range values before the cast, since
 * casting a value the target type cannot hold is undefined behaviour in C++.
 */
#include "scrapper/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace gleanary::scrapper {

std::uint64_t to_u64_saturating(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // 2^64 is exactly representable; everything at or above it saturates.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // Reached only between 0 and 2^64, where the cast just drops the fraction: 2.9 gives 2.
  return static_cast<std::uint64_t>(value);
}

std::uint32_t to_u32_saturating(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967296.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

std::int64_t to_i64_saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, because -2^63 itself fits the type, while 2^63 above does not.
  if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint64_t doubled_saturating(std::uint64_t value) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Comparing with half the maximum avoids the overflow: 2^63 - 1 still doubles to 2^64 - 2, but
  // 2^63 would wrap to 0.
  return value > kMax / 2 ? kMax : value * 2;
}

std::string number_text(double value) {
  char buffer[400];  // the largest double in fixed notation has 309 digits
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  // to_chars writes no terminating NUL, so the end pointer marks the length.
  return std::string(buffer, end);
}

}  // namespace gleanary::scrapper

#pragma once
// Turning parameter numbers into whole numbers and into message text.
#include <cstdint>
#include <string>

namespace gleanary::scrapper {

// Truncation toward zero with saturation: negative and NaN give 0, values beyond the type
// give its largest value.
std::uint64_t to_u64_saturating(double value);
std::uint32_t to_u32_saturating(double value);
// NaN gives 0; values beyond the signed range give the nearest end.
std::int64_t to_i64_saturating(double value);

// 2 * value without wrapping around.
std::uint64_t doubled_saturating(std::uint64_t value);

// The shortest decimal that reads back to `value`, never in exponent form: 3, 2.5, -1, 0.1.
std::string number_text(double value);

}  // namespace gleanary::scrapper

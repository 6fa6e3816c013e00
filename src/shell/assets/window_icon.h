#pragma once
// The default window icon: the product logo as 32 x 32 RGBA pixels in read-only data.
#include <cstddef>
#include <span>

namespace gleanary::shell {

inline constexpr std::size_t kWindowIconSize = 32;

// 4,096 bytes: red, green, blue, alpha per pixel, rows from the top.
std::span<const unsigned char> window_icon_rgba();

}  // namespace gleanary::shell

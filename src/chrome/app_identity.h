#pragma once
// Names under which the application keeps its folders.
#include <string_view>

namespace gleanary::chrome {

// The application identifier: the application's data folder is <roaming>/<this>.
inline constexpr std::string_view kAppIdentifier = "com.gleanary.app";

// Older folder names under which a driver may still lie (looked at by the driver search).
inline constexpr std::string_view kShellDefaultIdentifier = "com.gleanary.desktop";
inline constexpr std::string_view kShellName = "gleanary-shell";

}  // namespace gleanary::chrome

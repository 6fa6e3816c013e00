#pragma once
// Names under which the application keeps its folders.
#include <string_view>

#include "platform/app_identity.h"

namespace gleanary::chrome {

using app::kAppIdentifier;

// Older folder names under which a driver may still lie (looked at by the driver search).
inline constexpr std::string_view kShellDefaultIdentifier = "com.gleanary.desktop";
inline constexpr std::string_view kShellName = "gleanary-shell";

}  // namespace gleanary::chrome

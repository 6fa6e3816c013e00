#pragma once
// The application identifier and the data folder named by it.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace gleanary::app {

// The application's data folder is <roaming>/<this>.
inline constexpr std::string_view kAppIdentifier = "com.gleanary.app";

// The roaming application-data folder joined with the application identifier.
Result<std::filesystem::path> app_data_dir_for_user();

}  // namespace gleanary::app

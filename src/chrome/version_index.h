#pragma once
// Choosing the driver build for a Chrome version from the Chrome for Testing index of
// known-good versions with their downloads.
#include <string>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::chrome {

inline constexpr const char* kDriverPlatform = "linux64";

// The index address: GLEANARY_CFT_INDEX_URL when set, else Google's known-good list.
std::string driver_index_url();

struct ChosenBuild {
  std::string version;
  std::string url;
};

// Walks the index's `versions` as the console trace shows: exact match first (the last one
// in the index), then the first of the same major.minor.build, major.minor, major.
Result<ChosenBuild> choose_driver_build(const json::Value& index, const std::string& chrome_version);

// The first download item whose `platform` is kDriverPlatform, or null.
const json::Value* find_platform_download(const json::Value& items);

}  // namespace gleanary::chrome

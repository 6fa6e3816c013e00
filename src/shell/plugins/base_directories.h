#pragma once
// The base-directory codes a page names folders by, mapped onto the XDG folders.
#include <filesystem>
#include <string>

#include "common/result.h"
#include "json/value.h"

namespace gleanary::shell {

// `code` is a number 1-23 or its name ("Document", "AppData", ...); `identifier` names the
// application's own folders. "unknown base directory: {}" for any other code.
Result<std::filesystem::path> base_directory(const json::Value& code,
                                             const std::string& identifier);

}  // namespace gleanary::shell

#pragma once
// The two small commands that belong to the application itself rather than a subsystem.
#include <string>

#include "common/result.h"

namespace gleanary::app {

// Built-in address of the templates page; the environment variable GLEANARY_TEMPLATES_URL
// replaces it when set and not empty.
inline constexpr const char* kDefaultTemplatesUrl = "https://gleanary.app/templates";
std::string templates_url();

// A greeting with `name` placed in it unchanged.
std::string greet(const std::string& name);

// Opens the templates page in the default browser: "Templates URL opened successfully", or
// "Failed to open URL: {}" with the operating system's text when the opener cannot start.
Result<std::string> open_templates_url();

}  // namespace gleanary::app

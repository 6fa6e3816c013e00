/*
 * Holds the greeting and the opening of the templates page, whose address is looked up in the
 * environment again on each call.
 */
#include "app/shell_commands.h"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/opener.h"

namespace gleanary::app {

std::string templates_url() {
  const char* configured = std::getenv("GLEANARY_TEMPLATES_URL");
  // getenv gives null for an unset variable but a pointer to an empty string for a blank one, so
  // both tests are needed.
  if (configured != nullptr && *configured != '\0') return configured;
  return kDefaultTemplatesUrl;
}

std::string greet(const std::string& name) {
  return fmt::format("Hello, {}! Welcome to Gleanary.", name);
}

Result<std::string> open_templates_url() {
  if (auto opened = platform::open_url(templates_url()); !opened) {
    return make_error(fmt::format("Failed to open URL: {}", opened.error()));
  }
  return std::string("Templates URL opened successfully");
}

}  // namespace gleanary::app

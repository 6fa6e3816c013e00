#pragma once
// The answer of a command whose subsystem this build does not have yet.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/result.h"

namespace gleanary::app {

inline Error unavailable(std::string_view command) {
  return make_error(fmt::format("{} is not available in this build yet", command));
}

}  // namespace gleanary::app

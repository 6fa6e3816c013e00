#pragma once
// Hands an address to the user's default web browser.
#include <string>

#include "common/result.h"

namespace gleanary::platform {

// Runs `xdg-open URL` without waiting for it. Fails only when it cannot be started, with the
// operating system's text; whether a browser opens is not examined.
Status open_url(const std::string& url);

}  // namespace gleanary::platform

/*
 * Passes the address to xdg-open as one argument, without a shell in between.
 */
#include "platform/opener.h"

#include "platform/process.h"

namespace gleanary::platform {

Status open_url(const std::string& url) {
  auto child = spawn_detached({"xdg-open", url});
  if (!child) return std::move(child).take_error();
  return {};
}

}  // namespace gleanary::platform

/*
 * Passes both requests straight on; `emit` reports success without learning whether any page
 * listener got the event.
 */
#include "shell/shell_app_handle.h"

#include "platform/app_identity.h"

namespace gleanary::shell {

Result<std::filesystem::path> ShellAppHandle::app_data_dir() const {
  return app::app_data_dir_for_user();
}

Status ShellAppHandle::emit(const std::string& name, const std::string& payload_json) {
  events_.emit(name, payload_json);
  return {};
}

}  // namespace gleanary::shell

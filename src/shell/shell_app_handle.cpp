#include "shell/shell_app_handle.h"

#include "platform/folders.h"
#include "shell/app_context.h"

namespace gleanary::shell {

Result<std::filesystem::path> ShellAppHandle::app_data_dir() const {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return std::move(roaming).take_error();
  return *roaming / kAppIdentifier;
}

Status ShellAppHandle::emit(const std::string& name, const std::string& payload_json) {
  events_.emit(name, payload_json);
  return {};
}

}  // namespace gleanary::shell

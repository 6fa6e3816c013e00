#include "invoke/console_app_handle.h"

#include "chrome/app_identity.h"
#include "platform/folders.h"

namespace gleanary::invoke {

// The application identifier joined to the roaming data folder, as the window's handle does.
Result<std::filesystem::path> ConsoleAppHandle::app_data_dir() const {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return std::move(roaming).take_error();
  return *roaming / chrome::kAppIdentifier;
}

Status ConsoleAppHandle::emit(const std::string& name, const std::string& payload_json) {
  output_.event(name, payload_json);
  return {};
}

}  // namespace gleanary::invoke

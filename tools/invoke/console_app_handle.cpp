#include "invoke/console_app_handle.h"

#include "platform/app_identity.h"

namespace gleanary::invoke {

// The same folder as the window's handle.
Result<std::filesystem::path> ConsoleAppHandle::app_data_dir() const {
  return app::app_data_dir_for_user();
}

Status ConsoleAppHandle::emit(const std::string& name, const std::string& payload_json) {
  output_.event(name, payload_json);
  return {};
}

}  // namespace gleanary::invoke

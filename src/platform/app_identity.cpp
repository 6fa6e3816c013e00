/*
 * Joins the application identifier onto the roaming folder, passing a failed lookup on as its
 * error.
 */
#include "platform/app_identity.h"

#include "platform/folders.h"

namespace gleanary::app {

Result<std::filesystem::path> app_data_dir_for_user() {
  auto roaming = platform::roaming_app_data_dir();
  if (!roaming) return std::move(roaming).take_error();
  return *roaming / kAppIdentifier;
}

}  // namespace gleanary::app

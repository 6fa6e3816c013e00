#pragma once
// What commands may ask of the running application, without knowing the window toolkit.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace gleanary::app {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The roaming application-data folder joined with the application identifier.
  virtual Result<std::filesystem::path> app_data_dir() const = 0;
  // Sends `payload_json` (compact JSON text) to the page as event `name`; may be called
  // from any thread.
  virtual Status emit(const std::string& name, const std::string& payload_json) = 0;
};

}  // namespace gleanary::app

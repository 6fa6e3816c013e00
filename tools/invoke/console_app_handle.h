#pragma once
// The application handle of the headless harness: the same data folder as the application,
// and events printed as EVENT lines instead of reaching a page.
#include "common/app_handle.h"
#include "invoke/output.h"

namespace gleanary::invoke {

class ConsoleAppHandle : public app::AppHandle {
 public:
  explicit ConsoleAppHandle(Output& output) : output_(output) {}

  Result<std::filesystem::path> app_data_dir() const override;
  Status emit(const std::string& name, const std::string& payload_json) override;

 private:
  Output& output_;
};

}  // namespace gleanary::invoke

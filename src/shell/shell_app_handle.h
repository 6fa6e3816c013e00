#pragma once
// What commands may ask of the running shell: the application's data folder and events to
// the page.
#include "common/app_handle.h"
#include "shell/bridge/event_hub.h"

namespace gleanary::shell {

class ShellAppHandle : public app::AppHandle {
 public:
  explicit ShellAppHandle(EventHub& events) : events_(events) {}
  // The roaming application-data folder joined with the application identifier.
  Result<std::filesystem::path> app_data_dir() const override;
  // Queued on the main loop; delivered to every page listener of `name`.
  Status emit(const std::string& name, const std::string& payload_json) override;

 private:
  EventHub& events_;
};

}  // namespace gleanary::shell

#pragma once
// An application handle that keeps every event it is asked to emit, or refuses them all.
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_handle.h"

namespace gleanary::testing {

class RecordingAppHandle : public app::AppHandle {
 public:
  std::string refusal;  // when set, every emit fails with this text

  Result<std::filesystem::path> app_data_dir() const override {
    return make_error("not used");
  }
  Status emit(const std::string& name, const std::string& payload_json) override {
    if (!refusal.empty()) return make_error(refusal);
    std::lock_guard lock(mutex_);
    names_.push_back(name);
    payloads_.push_back(nlohmann::ordered_json::parse(payload_json));
    texts_.push_back(payload_json);
    return {};
  }

  std::vector<nlohmann::ordered_json> events() const {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<nlohmann::ordered_json> payloads_;
  std::vector<std::string> texts_;
};

}  // namespace gleanary::testing

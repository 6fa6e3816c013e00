#pragma once
// The harness's own lines on standard output. Each goes out whole in one write and is flushed
// at once, so program traces printed meanwhile never split it and it always starts a line.
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"

namespace gleanary::invoke {

class Output {
 public:
  // "OK <command> <result>" or "ERR <command> <error text as a JSON string>".
  void reply(std::string_view command, const Result<std::string>& answer);
  // "EVENT <name> <payload>".
  void event(std::string_view name, std::string_view payload);

 private:
  void line(std::string text);
  std::mutex mutex_;
};

}  // namespace gleanary::invoke

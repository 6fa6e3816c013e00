#pragma once
// Small conversions shared by the command files.
#include <utility>

#include "scrapper/command_context.h"

namespace gleanary::scrapper::commands {

inline CommandOutcome no_data() { return std::optional<json::Value>{}; }
inline CommandOutcome with_data(json::Value value) {
  return std::optional<json::Value>{std::move(value)};
}
// A failed step's error as the command's failure.
template <typename T>
CommandOutcome failure(Result<T>&& result) {
  return std::move(result).take_error();
}
// No data on success, the error otherwise.
inline CommandOutcome no_data_or(Status status) {
  if (!status) return std::move(status).take_error();
  return no_data();
}

}  // namespace gleanary::scrapper::commands

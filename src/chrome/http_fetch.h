#pragma once
// Downloads for the driver set-up. What is fetched is run later, so only https is spoken
// (plain http only to a loopback address), the status must be a success, and size and
// time are bounded.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "common/result.h"

namespace gleanary::chrome {

struct FetchLimits {
  std::chrono::milliseconds total;  // whole exchange
  std::size_t max_bytes;            // body
};

struct FetchFailure {
  bool body_stage = false;  // the answer had begun when it failed
  std::string message;
};

struct FetchResult {
  std::string body;
  std::optional<FetchFailure> failure;
};

// GET `url`. A refused address, a failed connection or a non-success status fail in the
// request stage ("HTTP status 404"); an answer cut off (time, size, connection) in the
// body stage.
FetchResult http_get(const std::string& url, const FetchLimits& limits);

// "" when `url` may be fetched, else why not.
std::string refuse_url(const std::string& url);

}  // namespace gleanary::chrome

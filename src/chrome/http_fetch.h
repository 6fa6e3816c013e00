#pragma once
// Downloads for the driver set-up. What is fetched is run later, so only https is spoken
// (plain http only to a loopback address), the status must be a success, and size and
// time are bounded.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace gleanary::chrome {

struct FetchLimits {
  std::chrono::milliseconds total;  // whole exchange
  std::size_t max_bytes;            // body; a larger announced length is refused up front
};

struct FetchFailure {
  enum class Stage {
    kRequest,  // refused address, failed connection, non-success status ("HTTP status 404")
    kBody,     // the answer had begun when it was cut off (time, size, connection)
    kSink,     // the sink refused to take the body; `message` is its own text
  };
  Stage stage = Stage::kRequest;
  std::string message;
};

// Takes a successful answer's body as it arrives. A failure of either call ends the
// transfer; its text comes back unchanged in a kSink failure.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Once the status is known to be a success, before the first byte (also for an empty body).
  virtual Status open() = 0;
  virtual Status write(std::string_view bytes) = 0;
};

// GET `url`, handing the body to `sink` piece by piece; nullopt when the whole body arrived.
std::optional<FetchFailure> http_get_into(const std::string& url, const FetchLimits& limits,
                                          BodySink& sink);

struct FetchResult {
  std::string body;
  std::optional<FetchFailure> failure;
};

// GET `url` with the body kept in memory.
FetchResult http_get(const std::string& url, const FetchLimits& limits);

// "" when `url` may be fetched, else why not.
std::string refuse_url(const std::string& url);

}  // namespace gleanary::chrome

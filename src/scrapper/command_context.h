#pragma once
// What every command implementation is handed: the run's browser session, the walk's
// abandon signal for its pauses, and the parameters as the command arrived.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "scrapper/params.h"
#include "scrapper/run_files.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {

// nullopt = the command succeeded with no data
using CommandOutcome = Result<std::optional<json::Value>>;

// Set by the walk when it gives up on a running command: pauses end at once and the call
// returns an error nobody reads. Requests in flight are cut short by the session's own abort.
using AbandonFlag = std::atomic<bool>;

// The text a pause ends with when the walk has given up on the command.
inline constexpr const char* kAbandonedText = "Command abandoned";

// The longest pause taken: a longer or unrepresentable wait is clamped to this, which
// outlasts any per-command limit of the walk.
inline constexpr std::chrono::hours kLongestPause{24 * 365 * 100};

struct CommandContext {
  webdriver::Session& driver;
  const AbandonFlag* abandoned = nullptr;
  // The command's parameters before the graph annotations were removed.
  const ParamMap& received;
  // The files the run has written so far; absent when the command runs outside a run.
  RunFiles* run_files = nullptr;

  bool is_abandoned() const { return abandoned != nullptr && abandoned->load(); }
  // Waits `span` (clamped to [0, kLongestPause]) unless the walk gives up first.
  Status pause(std::chrono::nanoseconds span) const;
};

}  // namespace gleanary::scrapper

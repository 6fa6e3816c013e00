#pragma once
// The scraper's one piece of shared state: the browser sessions and cancel flags of the runs
// that are alive, and the command catalogue.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/result.h"
#include "json/value.h"
#include "scrapper/catalogue.h"

namespace gleanary::webdriver {
class Session;
}

namespace gleanary::scrapper {

// A run's WebDriver session (webdriver/session.h). The map holds one reference, the running
// walk another.
using BrowserSession = webdriver::Session;
using SessionHandle = std::shared_ptr<BrowserSession>;

// Set by a cancel request, read by the walk at the start of each step without a lock.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A map and the blocking lock that guards it. Held for one lookup, insert or removal only,
// never across a wait and never together with the other map's lock.
template <typename Map>
struct Locked {
  std::mutex mutex;
  Map map;
};

using SessionMap = Locked<std::unordered_map<std::string, SessionHandle>>;
using CancelFlagMap = Locked<std::unordered_map<std::string, CancelFlag>>;

struct ScrapperExecutor {
  // Empty maps and the full catalogue. Created once at start-up and never replaced.
  static std::shared_ptr<ScrapperExecutor> create();

  std::shared_ptr<SessionMap> sessions;
  // Never changed after construction, so read without a lock from any thread.
  const CommandDefinitions command_definitions;
  std::shared_ptr<CancelFlagMap> cancel_flags;
};

// Cancel flags of runs. A new run under an id replaces that id's flag.
CancelFlag register_cancel_flag(ScrapperExecutor& executor, const std::string& session_id);
void unregister_cancel_flag(ScrapperExecutor& executor, const std::string& session_id);

// Sets the run's cancel flag and prints the cancellation line; "Session not found: {}" when
// the id has no flag. Does not wait for the run to stop.
Status cancel_session(ScrapperExecutor& executor, const std::string& session_id);

// Browser session handles of runs, one map operation each.
void store_session(ScrapperExecutor& executor, const std::string& session_id,
                   SessionHandle handle);
SessionHandle find_session(ScrapperExecutor& executor, const std::string& session_id);
// Removes and returns the handle (null when there was none).
SessionHandle take_session(ScrapperExecutor& executor, const std::string& session_id);

// The whole catalogue as one object keyed by command name, in the map's order.
json::Value get_available_commands(const ScrapperExecutor& executor);

}  // namespace gleanary::scrapper

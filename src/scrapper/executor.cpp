/*
 * Keeps two independent registries keyed by session id, one for cancel flags and one for browser
 * sessions, each behind its own mutex. A run registers a flag and keeps the returned pointer;
 * cancel_session finds the same flag through the map and sets it, and unregistering ends that
 * reach. Handles are shared pointers, so what a caller has obtained stays valid after its map
 * entry is gone.
 */
#include "logging/console.h"
#include "scrapper/executor.h"

#include <utility>

#include <fmt/format.h>

namespace gleanary::scrapper {
using logging::console_line;

std::shared_ptr<ScrapperExecutor> ScrapperExecutor::create() {
  // The values follow the member order of the struct; the const catalogue can only be filled here.
  return std::shared_ptr<ScrapperExecutor>(new ScrapperExecutor{
      std::make_shared<SessionMap>(), build_command_definitions(),
      std::make_shared<CancelFlagMap>()});
}

CancelFlag register_cancel_flag(ScrapperExecutor& executor, const std::string& session_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(executor.cancel_flags->mutex);
  // A run still holding the replaced flag keeps it, but cancel_session can no longer reach it.
  executor.cancel_flags->map.insert_or_assign(session_id, flag);
  return flag;
}

void unregister_cancel_flag(ScrapperExecutor& executor, const std::string& session_id) {
  std::lock_guard lock(executor.cancel_flags->mutex);
  executor.cancel_flags->map.erase(session_id);
}

Status cancel_session(ScrapperExecutor& executor, const std::string& session_id) {
  std::lock_guard lock(executor.cancel_flags->mutex);
  auto it = executor.cancel_flags->map.find(session_id);
  if (it == executor.cancel_flags->map.end()) {
    return make_error(fmt::format("Session not found: {}", session_id));
  }
  // Relaxed order is enough because the store announces no other data, only the flag itself.
  it->second->store(true, std::memory_order_relaxed);
  // Printed under the lock so two cancels of one id print in the order they set the flag.
  console_line(fmt::format("🛑 Cancellation signal sent for session: {}", session_id));
  return {};
}

void store_session(ScrapperExecutor& executor, const std::string& session_id,
                   SessionHandle handle) {
  std::lock_guard lock(executor.sessions->mutex);
  executor.sessions->map.insert_or_assign(session_id, std::move(handle));
}

SessionHandle find_session(ScrapperExecutor& executor, const std::string& session_id) {
  std::lock_guard lock(executor.sessions->mutex);
  auto it = executor.sessions->map.find(session_id);
  return it == executor.sessions->map.end() ? nullptr : it->second;
}

SessionHandle take_session(ScrapperExecutor& executor, const std::string& session_id) {
  std::lock_guard lock(executor.sessions->mutex);
  // Lookup and removal are one step under the lock, so of two callers taking the same id only one
  // gets the handle.
  auto node = executor.sessions->map.extract(session_id);
  return node.empty() ? nullptr : std::move(node.mapped());
}

json::Value get_available_commands(const ScrapperExecutor& executor) {
  json::Value catalogue = json::Value::object();
  for (const auto& [name, definition] : executor.command_definitions) {
    catalogue[name] = definition.to_json();
  }
  return catalogue;
}

}  // namespace gleanary::scrapper

#include "scrapper/session_registry.h"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "logging/console.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
using logging::console_line;
using logging::console_error_line;

namespace {


}  // namespace

Status close_session(ScrapperExecutor& executor, const std::string& session_id) {
  SessionHandle handle = take_session(executor, session_id);
  if (!handle) return {};
  return handle->quit();
}

void end_session(ScrapperExecutor& executor, const std::string& session_id) {
  unregister_cancel_flag(executor, session_id);
  SessionHandle handle = take_session(executor, session_id);
  if (!handle) return;
  std::thread(quit_browser_session, session_id, std::move(handle)).detach();
}

void quit_browser_session(const std::string& session_id, SessionHandle handle) {
  auto quit = handle->quit();
  if (quit) {
    console_line(fmt::format("✅ Browser session {} closed during cleanup", session_id));
  } else {
    console_error_line(fmt::format("Warning: Failed to quit browser session {}: {}", session_id,
                                   quit.error()));
  }
}

}  // namespace gleanary::scrapper

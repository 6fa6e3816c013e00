#pragma once
// Ending the browser sessions of runs: closing one on the page's request, and the run's own
// clean-up, which leaves the Delete Session to a detached background task so the run's
// answer does not wait for the browser.
#include <string>

#include "common/result.h"
#include "scrapper/executor.h"

namespace gleanary::scrapper {

// Removes the id's session and ends it with Delete Session, waiting for the answer. Success
// when the id has no session; otherwise the client's error text.
Status close_session(ScrapperExecutor& executor, const std::string& session_id);

// The run's clean-up: drops its cancel flag, then its session (one lock at a time), and
// starts quit_browser_session for a removed session without waiting for it.
void end_session(ScrapperExecutor& executor, const std::string& session_id);

// Delete Session, then "✅ Browser session {} closed during cleanup" on standard output, or
// "Warning: Failed to quit browser session {}: {}" on standard error.
void quit_browser_session(const std::string& session_id, SessionHandle handle);

}  // namespace gleanary::scrapper

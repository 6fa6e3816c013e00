#pragma once
// The page's door to runs: start one and answer with its response, cancel one that is going,
// close the browser session left under an id.
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "records/run_request.h"
#include "scrapper/executor.h"
#include "scrapper/run_session.h"

namespace gleanary::app {
class AppHandle;
}

namespace gleanary::scrapper {

// The run's response as a JSON object. Never an error: a failed run says so inside.
json::Value execute_scrapper_commands(app::AppHandle& app, ScrapperExecutor& state,
                                      AdmittedRun run);

// "Session not found: {}" when no run is registered under the id.
Status cancel_scrapper_execution(ScrapperExecutor& state, const std::string& session_id);

// Success when nothing is registered under the id; otherwise Delete Session's outcome.
Status close_scrapper_session(ScrapperExecutor& state, const std::string& session_id);

}  // namespace gleanary::scrapper

#include "scrapper/run_commands.h"

#include <utility>

#include "scrapper/session_registry.h"

namespace gleanary::scrapper {

json::Value execute_scrapper_commands(app::AppHandle& app, ScrapperExecutor& state,
                                      AdmittedRun run) {
  // Passing the handle is what makes the run emit its progress events.
  return run_session(state, std::move(run), &app).to_json();
}

Status cancel_scrapper_execution(ScrapperExecutor& state, const std::string& session_id) {
  return cancel_session(state, session_id);
}

Status close_scrapper_session(ScrapperExecutor& state, const std::string& session_id) {
  return close_session(state, session_id);
}

}  // namespace gleanary::scrapper

/*
 * Passes run, session and browser-profile calls on to the scrapper subsystem and turns what comes
 * back into JSON text for the page. A run arrives here already admitted, so this code neither
 * decodes nor registers it.
 */
#include "app/handlers_scrapper.h"

#include <utility>

#include "app/answers.h"
#include "json/writer.h"
#include "scrapper/profile.h"
#include "scrapper/run_commands.h"

namespace gleanary::app {
// A failed run is reported inside the response, never as a rejection.
Result<std::string> execute_scrapper_commands(AppHandle& app, scrapper::ScrapperExecutor& state,
                                              scrapper::AdmittedRun run) {
  // The run is moved on, so it must not be read after this call; one admitted run serves one
  // execution.
  return json::write(scrapper::execute_scrapper_commands(app, state, std::move(run)));
}

Result<std::string> close_scrapper_session(scrapper::ScrapperExecutor& state,
                                           const std::string& session_id) {
  return null_answer(scrapper::close_scrapper_session(state, session_id));
}

Result<std::string> open_browser_session() { return value_answer(scrapper::open_browser_session()); }
Result<std::string> clear_browser_session() { return value_answer(scrapper::clear_browser_session()); }
Result<std::string> get_browser_session_info() {
  return json::write(scrapper::get_browser_session_info());
}

}  // namespace gleanary::app

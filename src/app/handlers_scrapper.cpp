#include "app/handlers_scrapper.h"

#include "json/writer.h"
#include "scrapper/profile.h"
#include "scrapper/run_commands.h"

namespace gleanary::app {
namespace {

Result<std::string> written(const Result<json::Value>& answer) {
  if (!answer) return make_error(answer.error());
  return json::write(*answer);
}

}  // namespace

// A failed run is reported inside the response, never as a rejection.
Result<std::string> execute_scrapper_commands(AppHandle& app, scrapper::ScrapperExecutor& state,
                                              const records::ScrapperRequest& request) {
  return json::write(scrapper::execute_scrapper_commands(app, state, request));
}

Result<std::string> close_scrapper_session(scrapper::ScrapperExecutor& state,
                                           const std::string& session_id) {
  auto closed = scrapper::close_scrapper_session(state, session_id);
  if (!closed) return make_error(closed.error());
  return std::string("null");
}

Result<std::string> open_browser_session() { return written(scrapper::open_browser_session()); }
Result<std::string> clear_browser_session() { return written(scrapper::clear_browser_session()); }
Result<std::string> get_browser_session_info() {
  return json::write(scrapper::get_browser_session_info());
}

}  // namespace gleanary::app

#pragma once
// The executor's runs and the persistent browser profile. Each answers compact JSON text or
// the page's error text.
#include <string>

#include "common/result.h"

namespace gleanary::scrapper {
struct ScrapperExecutor;
struct AdmittedRun;
}

namespace gleanary::app {

class AppHandle;

// One whole run as one task; its failures are reported inside the response.
Result<std::string> execute_scrapper_commands(AppHandle& app, scrapper::ScrapperExecutor& state,
                                              scrapper::AdmittedRun run);
Result<std::string> close_scrapper_session(scrapper::ScrapperExecutor& state,
                                           const std::string& session_id);

Result<std::string> open_browser_session();
Result<std::string> clear_browser_session();
Result<std::string> get_browser_session_info();

}  // namespace gleanary::app

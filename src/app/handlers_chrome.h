#pragma once
// The Chrome and ChromeDriver commands: the process service, the set-up questions, the driver
// download and the diagnostics. Each answers compact JSON text or the page's error text.
#include <string>

#include "common/result.h"

namespace gleanary::app {

class AppHandle;

// Synchronous: runs on the dispatching thread.
Result<std::string> stop_chromedriver();

Result<std::string> start_chromedriver_service();
Result<std::string> stop_chromedriver_service();
Result<std::string> get_chromedriver_service_url();
Result<std::string> get_chromedriver_status();
Result<std::string> ensure_chromedriver_running();

Result<std::string> detect_chrome_installation(AppHandle& app);
Result<std::string> check_chromedriver_needs_update(AppHandle& app);
Result<std::string> get_chromedriver_installation_info(AppHandle& app);
Result<std::string> get_chromedriver_installation_path(AppHandle& app);
Result<std::string> download_chromedriver_for_chrome(AppHandle& app);

Result<std::string> get_chrome_info();
Result<std::string> debug_app_data_paths(AppHandle& app);

}  // namespace gleanary::app

#pragma once
// The one ChromeDriver child of the application, held in the process-wide slot
// CHROMEDRIVER_PROCESS behind one lock. The texts below are parsed by the executor
// ("port " then the port at the end; the address's port after the last ':'): keep them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace gleanary::chrome {

// Finds the driver, takes the first free port from 9515, starts it and checks after two
// seconds, all under the lock; a driver that ends within them is started again on a later
// free port, a few times. "✅ ChromeDriver started successfully on port {}" or
// "ChromeDriver is already running".
Result<std::string> start_chromedriver_process();
// As above, with the machine-wide places of the candidate list given (tests).
Result<std::string> start_chromedriver_process(
    const std::vector<std::optional<std::filesystem::path>>& fixed_places);

// "ChromeDriver stopped successfully" or "ChromeDriver was not running".
Result<std::string> stop_chromedriver_process();

// Ends the held driver without waiting for it on the caller's thread; never fails, also
// when the lock is marked failed (the window-close hook calls it).
void kill_chromedriver();

// "http://127.0.0.1:{}", or the error "ChromeDriver service is not running".
Result<std::string> get_chromedriver_url();

// "ChromeDriver is running on port {}" or "ChromeDriver is not running".
Result<std::string> get_chromedriver_status_text();

// "ChromeDriver is already running" when a live driver is held, else the start's answer.
Result<std::string> ensure_chromedriver_process();
Result<std::string> ensure_chromedriver_process(
    const std::vector<std::optional<std::filesystem::path>>& fixed_places);

// The pid of the held driver, for tests and diagnostics.
std::optional<int> held_chromedriver_pid();

}  // namespace gleanary::chrome

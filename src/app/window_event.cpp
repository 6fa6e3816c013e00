/*
 * Ends the ChromeDriver process on a close request and lets every other event pass.
 */
#include "app/window_event.h"

#include "chrome/driver_service.h"

namespace gleanary::app {

void handle_window_event(const std::string& /*window_label*/, WindowEventKind event) {
  if (event != WindowEventKind::kCloseRequested) return;
  chrome::kill_chromedriver();
}

}  // namespace gleanary::app

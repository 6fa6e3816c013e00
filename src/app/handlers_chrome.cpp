/*
 * Bridges the page's Chrome commands to the chrome subsystem and shapes each outcome as a command
 * answer. Calls that yield plain text go through text_answer, structured results serialize
 * themselves or pass through json::write, and yes-or-no outcomes are spelled out as JSON literals.
 * No state is kept here between calls, and a failure is moved out of the subsystem's result and
 * handed on as it is.
 */
#include "app/handlers_chrome.h"

#include "app/answers.h"
#include "common/app_handle.h"
#include "chrome/diagnostics.h"
#include "chrome/driver_download.h"
#include "chrome/driver_service.h"
#include "chrome/setup_commands.h"
#include "json/writer.h"

namespace gleanary::app {
Result<std::string> stop_chromedriver() {
  // Nothing the kill reports is looked at: the answer is the JSON literal null either way.
  chrome::kill_chromedriver();
  return std::string("null");
}

Result<std::string> start_chromedriver_service() {
  return text_answer(chrome::start_chromedriver_process());
}
Result<std::string> stop_chromedriver_service() {
  return text_answer(chrome::stop_chromedriver_process());
}
Result<std::string> get_chromedriver_service_url() {
  return text_answer(chrome::get_chromedriver_url());
}
Result<std::string> get_chromedriver_status() {
  return text_answer(chrome::get_chromedriver_status_text());
}
Result<std::string> ensure_chromedriver_running() {
  return text_answer(chrome::ensure_chromedriver_process());
}

Result<std::string> detect_chrome_installation(AppHandle& app) {
  auto info = chrome::detect_chrome_installation(app);
  if (!info) return std::move(info).take_error();
  return info->serialize();
}
Result<std::string> check_chromedriver_needs_update(AppHandle& app) {
  auto needs = chrome::check_chromedriver_needs_update(app);
  if (!needs) return std::move(needs).take_error();
  // The test above asks whether the check itself worked; the verdict is in *needs, so "false" is a
  // successful answer and not an error.
  return std::string(*needs ? "true" : "false");
}
Result<std::string> get_chromedriver_installation_info(AppHandle& app) {
  auto info = chrome::get_chromedriver_installation_info(app);
  if (!info) return std::move(info).take_error();
  return info->serialize();
}
Result<std::string> get_chromedriver_installation_path(AppHandle& app) {
  return text_answer(chrome::get_chromedriver_installation_path(app));
}
Result<std::string> download_chromedriver_for_chrome(AppHandle& app) {
  auto done = chrome::download_chromedriver_for_chrome(app);
  if (!done) return std::move(done).take_error();
  // Only the success of the download reaches the page, as the literal true.
  return std::string("true");
}

Result<std::string> get_chrome_info() { return json::write(chrome::get_chrome_info()); }
Result<std::string> debug_app_data_paths(AppHandle& app) {
  return text_answer(chrome::debug_app_data_paths(app));
}

}  // namespace gleanary::app

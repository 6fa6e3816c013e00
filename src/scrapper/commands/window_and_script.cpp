/*
 * Sizes the browser window, captures the viewport as a PNG and runs JavaScript given by the step.
 * Sizing returns no data, while the other two answer with a JSON object. A screenshot is returned
 * as base64 whether or not it is also saved to a folder. A script error reported by the driver
 * does not fail the command: it comes back as data with "success" set to false, so callers must
 * look at that key.
 */
#include <fmt/format.h>

#include <filesystem>

#include "common/base64.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "logging/console.h"
#include "platform/file_writes.h"
#include "scrapper/commands/commands.h"
#include "scrapper/commands/outcome.h"
#include "scrapper/numbers.h"
#include "scrapper/output_folder.h"
#include "scrapper/session_setup.h"

namespace gleanary::scrapper::commands {
using logging::console_line;

namespace {

constexpr double kDefaultScriptTimeout = 10;

// Creates the whole folder when nothing exists at `folder`.
Status ensure_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // If the check itself fails, exists() returns false and creation is tried, so the error reported
  // is that of the creation.
  if (std::filesystem::exists(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  return {};
}

// Returns an ordinary value and not an error; inject_javascript passes it through with_data, which
// lets the step finish normally.
json::Value script_failure(const std::string& error) {
  console_line("❌ JavaScript execution failed: " + error);
  json::Value result = json::Value::object();
  result["success"] = false;
  result["error"] = error;
  result["message"] = "JavaScript execution failed";
  return result;
}

// A script's answer as the result text: strings as they are, anything else rendered as JSON.
std::string result_text(const json::Value& answer) {
  return answer.is_string() ? answer.get<std::string>() : json::write(answer);
}

}  // namespace

CommandOutcome set_window_size(const CommandContext& ctx, const ParamMap& params) {
  auto width = get_number_param(params, "width");
  if (!width) return failure(std::move(width));
  auto height = get_number_param(params, "height");
  if (!height) return failure(std::move(height));
  // A page may not resize its own top-level window, so the driver does it; a size the driver
  // refuses fails the step with its text.
  return no_data_or(
      ctx.driver.set_window_size(to_u32_saturating(*width), to_u32_saturating(*height)));
}

CommandOutcome take_screenshot(const CommandContext& ctx, const ParamMap& params) {
  // A missing name is no error: a fresh UUID keeps generated names apart.
  auto given_name = get_string_param(params, "filename");
  const std::string filename =
      given_name ? *given_name : fmt::format("screenshot_{}.png", new_uuid_v4());
  (void)bool_param_or(params, "full_page", false);  // the viewport is captured either way
  const std::string save_folder = string_param_or(params, "save_folder", "");
  // The name becomes part of a path only when a folder is given; otherwise it is merely repeated
  // in the answer.
  if (!save_folder.empty()) {
    if (auto named = check_file_name(filename); !named) return failure(std::move(named));
  }

  auto png = ctx.driver.take_screenshot();
  if (!png) return failure(std::move(png));

  // Stays JSON null when nothing is saved, so the key is present in either case.
  json::Value saved_path = nullptr;
  if (!save_folder.empty()) {
    auto resolved = output_folder(save_folder);
    if (!resolved) return failure(std::move(resolved));
    const std::filesystem::path folder(*resolved);
    if (auto made = ensure_folder(folder); !made) {
      return make_error("Failed to create directory " + *resolved + ": " + made.error());
    }
    const std::filesystem::path path = folder / filename;
    // A failed save fails the whole command, and the image already captured is not returned.
    if (auto written = platform::replace_file(path, *png); !written) {
      return make_error("Failed to save screenshot to " + path_text(path) + ": " +
                        written.error());
    }
    saved_path = path_text(path);
  }
  json::Value result = json::Value::object();
  result["filename"] = filename;
  result["saved_path"] = std::move(saved_path);
  // Base64 turns three bytes into four characters, so a 300,000-byte image adds 400,000 characters
  // to the answer.
  result["data"] = base64_encode(*png);
  return with_data(std::move(result));
}

CommandOutcome inject_javascript(const CommandContext& ctx, const ParamMap& params) {
  auto code = get_string_param(params, "js_code");
  if (!code) return failure(std::move(code));
  const bool wait = bool_param_or(params, "wait_for_completion", true);
  // Only reported: the session's script timeout and the walk's limit bound the script.
  const double timeout = number_param_or(params, "timeout", kDefaultScriptTimeout);
  console_line("🔧 Executing JavaScript code (timeout: " + number_text(timeout) + "s):");
  console_line("📜 JS Code: " + *code);

  if (wait) {
    // The code runs as statements in a function body. A return of its own ends that function early
    // and supplies the result, so "return 1 + 1" gives the text "2"; without one the answer is
    // "SUCCESS". Exceptions are caught in the page and arrive as text starting with "ERROR: ",
    // while code that does not parse takes the script_failure path.
    auto answer = ctx.driver.execute_script(
        "return (function() { try { " + *code +
        "; return 'SUCCESS'; } catch(e) { return 'ERROR: ' + e.message; } })();");
    if (!answer) return with_data(script_failure(answer.error()));
    const std::string text = result_text(*answer);
    console_line("✅ JavaScript execution result: " + text);
    json::Value result = json::Value::object();
    result["success"] = true;
    result["result"] = text;
    result["message"] = "JavaScript executed successfully";
    return with_data(std::move(result));
  }
  // Nothing is returned or caught here, so the code's value is dropped and an exception reaches
  // the driver as an error. The call still lasts until the function's synchronous part ends; only
  // timers and promises it started can go on afterwards.
  auto answer = ctx.driver.execute_script("(function() { " + *code + " })();");
  if (!answer) return with_data(script_failure(answer.error()));
  console_line("✅ JavaScript executed (fire and forget)");
  json::Value result = json::Value::object();
  result["success"] = true;
  result["message"] = "JavaScript executed (no wait)";
  return with_data(std::move(result));
}

}  // namespace gleanary::scrapper::commands

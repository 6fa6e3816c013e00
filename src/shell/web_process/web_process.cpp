/*
 * Tells WebKit where a web context's extension module lies, and notes on each view which project's
 * canvas it showed last, so that a change of project can be messaged to the page. The noted id
 * hangs on the view object under kShownProjectKey, so views don't affect each other and the string
 * goes when its view does. The first project a view loads only sets the note.
 */
#include "shell/web_process/web_process.h"

#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/folders.h"
#include "shell/web_process/reclaim_message.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShownProjectKey = "gleanary-canvas-project";

// The error_code overloads make a folder that can't be examined count as absent instead of
// throwing.
fs::path module_folder() {
  std::error_code ec;
  if (auto exe = platform::executable_path()) {
    fs::path beside = exe->parent_path() / kWebProcessFolder;
    if (fs::is_directory(beside, ec)) return beside;
  }
#ifdef GLEANARY_WEB_PROCESS_DIR
  if (fs::is_directory(GLEANARY_WEB_PROCESS_DIR, ec)) return GLEANARY_WEB_PROCESS_DIR;
#endif
  return {};
}

}  // namespace

void load_web_process_module(WebKitWebContext* context) {
  const fs::path folder = module_folder();
  // WebKit reads this setting when it starts a web process, so it has to be made before the
  // context loads anything.
  if (!folder.empty()) webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void note_page_command(WebKitWebView* view, const std::string& name, const std::optional<json::Value>& args) {
  // The page loads a project's canvas through this command alone.
  if (view == nullptr || name != "get_project_with_details" || !args || !args->is_object()) return;
  const auto id = args->find("id");
  if (id == args->end() || !id->is_string() || id->get<std::string>().empty()) return;
  const std::string project_id = id->get<std::string>();
  const auto* shown =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kShownProjectKey));
  if (shown != nullptr && *shown == project_id) return;  // the same canvas reloaded
  // Taken before the next call, which deletes the string `shown` points at.
  const bool had_canvas = shown != nullptr;
  g_object_set_data_full(G_OBJECT(view), kShownProjectKey, new std::string(project_id),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  if (!had_canvas) return;
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kReclaimMessage, nullptr),
                                       nullptr, nullptr, nullptr);
}

}  // namespace gleanary::shell

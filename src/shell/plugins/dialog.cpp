#include "shell/plugins/dialog.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "shell/base/args.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

struct FileRequest {
  FsScope* scope;
  bool multiple;
  app::Reply reply;
};

// What the user chose becomes reachable for the file commands, that path only.
json::Value picked_answer(FsScope& scope, const std::vector<std::string>& paths, bool multiple) {
  json::Value picked = json::Value::array();
  for (const std::string& path : paths) {
    scope.allow_picked(path);
    picked.push_back(path);
  }
  if (multiple) return picked;
  return picked.empty() ? json::Value() : picked.front();  // null: cancelled
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileRequest> request(static_cast<FileRequest*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      paths.emplace_back(static_cast<const char*>(f->data));
    }
    g_slist_free_full(files, g_free);
  }
  const json::Value answer = response == GTK_RESPONSE_ACCEPT
                                 ? picked_answer(*request->scope, paths, request->multiple)
                                 : json::Value();
  request->reply(answer_text(answer));
  g_object_unref(dialog);
}

void add_filters(GtkFileChooser* chooser, const json::Value& filters) {
  if (!filters.is_array()) return;
  for (const json::Value& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    if (auto name = text_arg(f, "name")) gtk_file_filter_set_name(filter, name->c_str());
    if (auto it = f.find("extensions"); it != f.end() && it->is_array()) {
      for (const json::Value& ext : *it) {
        if (ext.is_string()) {
          gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Where the chooser starts: a folder, or a file whose folder and name are filled in.
void start_at(GtkFileChooser* chooser, const std::string& start, bool save) {
  if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, start.c_str());
    return;
  }
  if (!save) {
    gtk_file_chooser_set_filename(chooser, start.c_str());
    return;
  }
  const fs::path p(start);
  if (p.has_parent_path() && fs::is_directory(p.parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  }
  gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
}

// Under automation nobody can answer: open takes `defaultPath` when it exists, save takes
// it as the chosen name (relative to Downloads, as downloads are saved there).
std::vector<std::string> automatic_pick(const json::Value& options, bool save) {
  const std::string start = text_arg(options, "defaultPath").value_or("");
  if (!save) {
    std::error_code ec;
    if (start.empty() || !fs::path(start).is_absolute() || !fs::exists(start, ec)) return {};
    return {start};
  }
  const fs::path downloads =
      platform::user_folders().download.value_or(fs::temp_directory_path());
  if (start.empty()) return {(downloads / "untitled").string()};
  return {(downloads / start).lexically_normal().string()};  // an absolute name stays as it is
}

}  // namespace

void show_file_dialog(PluginServices& services, const std::string& command, PluginCall& call) {
  json::Value options = call.args.is_object() && call.args.contains("options")
                            ? call.args["options"]
                            : json::Value::object();
  if (!options.is_object()) options = json::Value::object();
  const bool save = command == "save";
  const bool directory = !save && options.value("directory", false);
  const bool multiple = !save && options.value("multiple", false);

  if (services.automation) {
    reply_value(call, picked_answer(services.fs_scope, automatic_pick(options, save), multiple));
    return;
  }

  const std::string title = text_arg(options, "title").value_or("");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), call.window, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (auto start = text_arg(options, "defaultPath")) start_at(fc, *start, save);
  add_filters(fc, options.value("filters", json::Value()));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* request = new FileRequest{&services.fs_scope, multiple, std::move(call.reply)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

bool run_dialog_command(PluginServices& services, const std::string& command, PluginCall& call) {
  if (command == "open" || command == "save") {
    show_file_dialog(services, command, call);
  } else if (command == "ask" || command == "confirm" || command == "message") {
    show_message_dialog(services, command, call);
  } else {
    return false;
  }
  return true;
}

}  // namespace gleanary::shell

/*
 * Shows the native file chooser for the page and answers with what the user picked. The work is
 * split in two: open_dialog reads the options, shows the dialog and returns, and on_open_response
 * sends the answer once the user has responded. An OpenRequest on the heap carries the reply from
 * one to the other. Picked paths are added to the file scope before the page learns them, so it
 * can use them straight away.
 */
#include <gtk/gtk.h>

#include "shell/plugins.h"

namespace gleanary::shell {
namespace {

// Created by open_dialog and owned by the response handler, which deletes it. The scope is
// borrowed and must outlive the open dialog.
struct OpenRequest {
  FsScope* scope;
  bool multiple;
  app::Reply reply;
};

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership, so the request is freed on return; the handler must therefore run once per
  // dialog.
  std::unique_ptr<OpenRequest> request(static_cast<OpenRequest*>(data));
  json::Value answer;  // null: the user cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json::Value picked = json::Value::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      const std::string path = static_cast<const char*>(f->data);
      // What the user chose becomes reachable for the file commands, that path only.
      request->scope->allow_picked(path);
      picked.push_back(path);
    }
    // The list and its strings belong to the caller, and each path has been copied by now.
    g_slist_free_full(files, g_free);
    // With multiple set, one picked file still answers as an array, such as ["/a/b.txt"]; without
    // it the answer is the bare string.
    if (request->multiple) {
      answer = std::move(picked);
    } else if (!picked.empty()) {
      answer = picked.front();
    }
  }
  request->reply(answer.dump());
  // Drops the reference open_dialog got when it created the chooser.
  g_object_unref(dialog);
}

void add_filters(GtkFileChooser* chooser, const json::Value& filters) {
  if (!filters.is_array()) return;
  for (const json::Value& f : filters) {
    // A malformed entry is skipped, and the remaining filters still apply.
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    if (auto name = text_arg(f, "name")) gtk_file_filter_set_name(filter, name->c_str());
    if (auto it = f.find("extensions"); it != f.end() && it->is_array()) {
      for (const json::Value& ext : *it) {
        // Extensions come without the dot: png becomes the pattern *.png.
        if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void open_dialog(PluginServices& services, PluginCall& call) {
  json::Value options = call.args.is_object() && call.args.contains("options")
                            ? call.args["options"]
                            : json::Value::object();
  if (!options.is_object()) options = json::Value::object();
  // A value that is present but not a boolean throws here, before the chooser or the request
  // exists, so nothing is left to free.
  const bool directory = options.value("directory", false);
  const bool multiple = options.value("multiple", false);
  const std::string title = text_arg(options, "title").value_or("");

  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), call.window,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  if (auto start = text_arg(options, "defaultPath")) {
    // An existing directory becomes the folder shown; any other path is passed as the file to
    // select.
    if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(fc, start->c_str());
    } else {
      gtk_file_chooser_set_filename(fc, start->c_str());
    }
  }
  add_filters(fc, options.value("filters", json::Value()));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The reply moves to the heap because showing the dialog does not wait for the user, and the
  // call is gone by the time of the response.
  auto* request = new OpenRequest{&services.fs_scope, multiple, std::move(call.reply)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_open_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// True means the command was taken on; its answer comes later, from the response handler.
bool run_dialog_command(PluginServices& services, const std::string& command, PluginCall& call) {
  if (command != "open") return false;
  open_dialog(services, call);
  return true;
}

}  // namespace gleanary::shell

/*
 * Lets a page's user pick files through a GTK chooser, and routes the dialog commands between this
 * half and the message half. show_file_dialog reads the options first, then either answers at once
 * under automation or shows the chooser and returns, leaving on_file_response to answer later.
 * Accepted choices on both routes pass through picked_answer, which grants the paths to the scope
 * before the page receives them.
 */
#include "shell/plugins/dialog.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "shell/base/args.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// What the response handler needs once show_file_dialog has returned. `scope` is borrowed, so the
// services object has to outlive an open dialog.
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
  // With `multiple`, an empty pick gives [] rather than null. A cancelled chooser does not come
  // through here and is answered with null in either mode.
  if (multiple) return picked;
  return picked.empty() ? json::Value() : picked.front();  // null: cancelled
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back from the signal's raw pointer, so the request is freed on return and the
  // handler must not run twice for one dialog.
  std::unique_ptr<FileRequest> request(static_cast<FileRequest*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      paths.emplace_back(static_cast<const char*>(f->data));
    }
    // The caller owns both the list and its strings; they were copied into `paths` above.
    g_slist_free_full(files, g_free);
  }
  const json::Value answer = response == GTK_RESPONSE_ACCEPT
                                 ? picked_answer(*request->scope, paths, request->multiple)
                                 : json::Value();
  request->reply(answer_text(answer));
  // Drops the reference gtk_file_chooser_native_new returned. No parent widget owns a native
  // dialog, so without this it would leak.
  g_object_unref(dialog);
}

// A file-type filter of the chooser: a name, and the extensions it lets through.
struct FileFilter {
  std::optional<std::string> name;
  std::vector<std::string> extensions;
};

// What `options` asks of the chooser, read whole before anything is shown.
struct FileDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// No "filters" key gives an empty list, while one malformed entry rejects the whole call.
Result<std::vector<FileFilter>> read_filters(const PluginArgs& options) {
  std::vector<FileFilter> filters;
  if (!options.has("filters")) return filters;
  constexpr const char* kExpected = "a sequence of filters";
  TAKE_ARG(list, options.value("filters"));
  if (!(*list)->is_array()) return options.wrong_type("filters", kExpected);
  for (const json::Value& entry : **list) {
    if (!entry.is_object()) return options.wrong_type("filters", kExpected);
    const PluginArgs f(entry, options.command());
    TAKE_ARG(name, f.optional_text("name"));
    FileFilter filter{std::move(*name), {}};
    if (f.has("extensions")) {
      TAKE_ARG(extensions, f.texts("extensions"));
      filter.extensions = std::move(*extensions);
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<FileDialogOptions> read_file_options(const PluginArgs& args, bool save) {
  TAKE_ARG(options, args.optional_object("options"));
  FileDialogOptions read;
  // For save both flags stay false without being read, so the answer is a single path and not an
  // array.
  if (!save) {
    TAKE_ARG(directory, options->flag("directory"));
    TAKE_ARG(multiple, options->flag("multiple"));
    read.directory = *directory;
    read.multiple = *multiple;
  }
  TAKE_ARG(title, options->optional_text("title"));
  TAKE_ARG(default_path, options->optional_text("defaultPath"));
  TAKE_ARG(filters, read_filters(*options));
  read.title = std::move(*title);
  read.default_path = std::move(*default_path);
  read.filters = std::move(*filters);
  return read;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    if (f.name) gtk_file_filter_set_name(filter, f.name->c_str());
    for (const std::string& ext : f.extensions) {
      // The extension comes without its dot: "txt" becomes the pattern "*.txt".
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    }
    // The chooser takes over the new filter's floating reference, so there is nothing to unref
    // here.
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
std::vector<std::string> automatic_pick(const FileDialogOptions& options, bool save) {
  const std::string start = options.default_path.value_or("");
  if (!save) {
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing; it counts as not existing, and
    // the pick is empty.
    if (start.empty() || !fs::path(start).is_absolute() || !fs::exists(start, ec)) return {};
    return {start};
  }
  const fs::path downloads =
      platform::user_folders().download.value_or(fs::temp_directory_path());
  if (start.empty()) return {(downloads / "untitled").string()};
  // Normalising is purely textual: "a/../b.txt" becomes b.txt in Downloads, whether or not `a`
  // exists.
  return {(downloads / start).lexically_normal().string()};  // an absolute name stays as it is
}

}  // namespace

void show_file_dialog(PluginServices& services, const std::string& command, PluginCall& call) {
  const bool save = command == "save";
  auto options = read_file_options(PluginArgs(call.args, command), save);
  if (!options) {
    reply_error(call, std::move(options).take_error());
    return;
  }
  if (services.automation) {
    reply_value(call, picked_answer(services.fs_scope, automatic_pick(*options, save),
                                    options->multiple));
    return;
  }

  const std::string title = options->title.value_or("");
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), call.window, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, options->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (options->default_path) start_at(fc, *options->default_path, save);
  add_filters(fc, options->filters);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // on_file_response is the one place that deletes this. The reply moves into it, so `call` must
  // not be answered after this line.
  auto* request = new FileRequest{&services.fs_scope, options->multiple, std::move(call.reply)};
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
  // True means the command was taken, not that it was answered: a chooser may still be open at
  // this point.
  return true;
}

}  // namespace gleanary::shell

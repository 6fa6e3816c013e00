/*
 * Decides where each download of a web context is written. on_download_started hooks every
 * download, and on_decide_destination then either sets a path at once, under automation, or opens
 * a save dialog and returns with the question still open. In the dialog case a SaveRequest on the
 * heap carries the download to on_save_response, which sets the destination or cancels. All
 * downloads read the same DownloadSettings.
 */
#include "shell/window/downloads.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace gleanary::shell {
namespace {

struct DownloadSettings {
  std::filesystem::path folder;
  bool automation;
};

// Leaves the download either with a destination or cancelled, never waiting. g_filename_to_uri
// accepts absolute paths only, so a relative path ends in the cancel.
void set_destination(WebKitDownload* download, const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    g_clear_error(&error);
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

struct SaveRequest {
  WebKitDownload* download;  // a reference held until the user answers
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back from the signal data, so the request is freed whichever way the user
  // answers.
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  gchar* file = response == GTK_RESPONSE_ACCEPT
                    ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                    : nullptr;
  if (file) {
    // The dialog has already asked before replacing an existing file.
    webkit_download_set_allow_overwrite(request->download, TRUE);
    set_destination(request->download, file);
    g_free(file);
  } else {
    webkit_download_cancel(request->download);
  }
  // Drops the reference taken in on_decide_destination; the next line drops the chooser's, which
  // nothing else here owns.
  g_object_unref(request->download);
  g_object_unref(dialog);
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  // For a widget outside any window this returns the topmost widget itself, hence the type check
  // before the cast.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto* settings = static_cast<const DownloadSettings*>(data);
  const std::string name = download_file_name(suggested);
  if (settings->automation) {
    std::error_code ec;
    std::filesystem::create_directories(settings->folder, ec);
    // WebKit fails a download whose target exists unless this is set, so repeated exports under
    // one name need it.
    webkit_download_set_allow_overwrite(download, TRUE);
    set_destination(download, settings->folder / name);
    return TRUE;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, window_of(download), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  // Without such a folder the chooser starts at its own default place.
  if (std::filesystem::is_directory(settings->folder)) {
    gtk_file_chooser_set_current_folder(fc, settings->folder.c_str());
  }
  gtk_file_chooser_set_current_name(fc, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The download waits until a destination is set (or it is cancelled).
  auto* request = new SaveRequest{WEBKIT_DOWNLOAD(g_object_ref(download))};
  g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

}  // namespace

// The result is joined to a folder, so it must be a single name: "a/b/report.json" gives
// "report.json", while "exports/", ".." and null all give "download".
std::string download_file_name(const char* suggested) {
  std::string name = suggested ? suggested : "";
  const auto slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

void handle_downloads(WebKitWebContext* context, std::filesystem::path folder, bool automation) {
  // Lives as long as the process, like the context.
  auto* settings = new DownloadSettings{std::move(folder), automation};
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), settings);
}

}  // namespace gleanary::shell

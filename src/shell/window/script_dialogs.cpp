/*
 * Answers a page's alert, confirm and prompt requests with modal GTK boxes, without blocking
 * WebKit's signal. on_script_dialog holds a reference to the script dialog in a PendingDialog,
 * which both handlers of the native box share. on_response records the answer and destroys the
 * box; on_destroy then closes the script dialog, which lets the page go on, and frees the record.
 * The answer has to be recorded before the box is destroyed.
 */
#include "shell/window/script_dialogs.h"

#include <webkit2/webkit2.h>


namespace gleanary::shell {
namespace {

// The page waits for its answer while the native dialog is open; the script dialog is held
// until the native one goes, however it goes (answered, or destroyed with its window).
struct PendingDialog {
  WebKitScriptDialog* script;
  GtkWidget* entry;  // prompts only
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Closing the box without a button also arrives here, with another response code, and so counts
  // as Cancel.
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(pending->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->script, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the prompt answers null, as a cancelled prompt must.
      if (ok) webkit_script_dialog_prompt_set_text(pending->script, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
      break;
    default:
      break;
  }
  // Destroying the box runs on_destroy at once, which deletes `pending`; nothing may use it, or
  // the entry, after this line.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The one place that releases the record, also when the parent window takes the box down and no
// response came; a confirm or prompt then ends as cancelled.
void on_destroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  webkit_script_dialog_close(pending->script);
  webkit_script_dialog_unref(pending->script);
  delete pending;
}

GtkWidget* message_dialog(GtkWindow* parent, const char* title, const char* message, bool with_cancel) {
  // The page's text goes in through "%s", so a percent sign in it is shown rather than read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             with_cancel ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", message);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  if (with_cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return dialog;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  // FALSE hands the request to WebKit's default handler. Leave-page confirmations go that way too.
  if (webkit_web_view_is_controlled_by_automation(view) || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return FALSE;
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view outside any window is its own toplevel, hence the type check.
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const char* title = static_cast<const char*>(data);
  GtkWidget* dialog = message_dialog(parent, title, webkit_script_dialog_get_message(script),
                                     type != WEBKIT_SCRIPT_DIALOG_ALERT);

  auto* pending = new PendingDialog{webkit_script_dialog_ref(script), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    pending->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(pending->entry), webkit_script_dialog_prompt_get_default_text(script));
    // Enter in the entry then presses OK, the default response.
    gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_container_add(GTK_CONTAINER(area), pending->entry);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show_all(dialog);
  // TRUE stops the default handler; the page stays waiting until on_destroy closes the script
  // dialog.
  return TRUE;
}

}  // namespace

// The signal connection owns a copy of the title and frees it when the handler goes, so the
// caller's string need not outlive this call.
void use_native_script_dialogs(WebKitWebView* view, const char* title) {
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog), g_strdup(title),
                        [](gpointer p, GClosure*) { g_free(p); }, GConnectFlags{});
}

}  // namespace gleanary::shell

/*
 * Shows the ask, confirm and message dialogs and answers once the user responds.
 * show_message_dialog reads the options, builds the GTK dialog and passes the reply to on_response
 * in a heap-allocated MessageRequest. Under automation, mapping the dialog schedules press_ok, so
 * the answer takes the same path as a real button press.
 */
#include <gtk/gtk.h>

#include <memory>

#include "shell/base/args.h"
#include "shell/plugins/dialog.h"

namespace gleanary::shell {
namespace {

struct MessageRequest {
  bool is_message;  // answers the button's label rather than true or false
  std::string ok_label;
  app::Reply reply;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // Owns the request from here on, so it is freed when the handler returns.
  std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
  const bool ok = response == GTK_RESPONSE_OK;
  json::Value answer;
  if (request->is_message) {
    if (ok) answer = request->ok_label;  // null: closed without a button
  } else {
    // The cancel button and closing the dialog both give false.
    answer = ok;
  }
  request->reply(answer_text(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean press_ok(gpointer data) {
  GtkDialog* dialog = GTK_DIALOG(data);
  gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  // Releases the reference taken in on_map_press_ok, which keeps the dialog valid until this
  // callback has run.
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

// Under automation the dialog is shown and then answered as if its OK button were pressed.
void on_map_press_ok(GtkWidget* dialog, gpointer) {
  // The press waits for an idle callback because on_response destroys the dialog, which must not
  // happen while it is still being mapped.
  g_idle_add(press_ok, g_object_ref(dialog));
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // An unrecognised kind is shown as information and is not an error.
  return GTK_MESSAGE_INFO;
}

// What a message dialog shows, read whole before anything is shown.
struct MessageOptions {
  std::string message;
  std::string title;
  std::string kind;
  std::string ok_label;
  std::string cancel_label;
};

Result<MessageOptions> read_message_options(const PluginArgs& args, bool ask, bool is_message,
                                            const std::string& product_name) {
  TAKE_ARG(message, args.text("message"));
  TAKE_ARG(title, args.optional_text("title"));
  TAKE_ARG(kind, args.optional_text("kind"));
  TAKE_ARG(ok_label, args.optional_text("okLabel"));
  // A message dialog has only the one button.
  TAKE_ARG(cancel_label, is_message ? Result<std::optional<std::string>>(std::nullopt)
                                    : args.optional_text("cancelLabel"));
  // Without labels, ask offers Yes and No, and confirm offers OK and Cancel; a missing title
  // becomes the product name.
  return MessageOptions{std::move(*message), title->value_or(product_name),
                        kind->value_or("info"), ok_label->value_or(ask ? "Yes" : "OK"),
                        cancel_label->value_or(ask ? "No" : "Cancel")};
}

}  // namespace

void show_message_dialog(PluginServices& services, const std::string& command, PluginCall& call) {
  const bool ask = command == "ask";
  const bool is_message = command == "message";
  auto options = read_message_options(PluginArgs(call.args, command), ask, is_message,
                                      services.context.config.product_name);
  if (!options) {
    reply_error(call, std::move(options).take_error());
    return;
  }

  GtkWidget* dialog = gtk_message_dialog_new(
      call.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(options->kind), GTK_BUTTONS_NONE, "%s", options->message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options->title.c_str());
  if (!is_message) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), options->cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), options->ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  // The label is copied because `options` is gone by the time the user responds.
  auto* request = new MessageRequest{is_message, options->ok_label, std::move(call.reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  if (services.automation) g_signal_connect(dialog, "map", G_CALLBACK(on_map_press_ok), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace gleanary::shell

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
  std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
  const bool ok = response == GTK_RESPONSE_OK;
  json::Value answer;
  if (request->is_message) {
    if (ok) answer = request->ok_label;  // null: closed without a button
  } else {
    answer = ok;
  }
  request->reply(answer_text(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean press_ok(gpointer data) {
  GtkDialog* dialog = GTK_DIALOG(data);
  gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

// Under automation the dialog is shown and then answered as if its OK button were pressed.
void on_map_press_ok(GtkWidget* dialog, gpointer) {
  g_idle_add(press_ok, g_object_ref(dialog));
}

GtkMessageType message_type(const json::Value& args) {
  const std::string kind = text_arg(args, "kind").value_or("info");
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

}  // namespace

void show_message_dialog(PluginServices& services, const std::string& command, PluginCall& call) {
  auto message = require_text(call.args, command, "message");
  if (!message) {
    reply_error(call, std::move(message).take_error());
    return;
  }
  const bool ask = command == "ask";
  const bool is_message = command == "message";
  const std::string ok_label = text_arg(call.args, "okLabel").value_or(ask ? "Yes" : "OK");
  const std::string cancel_label =
      text_arg(call.args, "cancelLabel").value_or(ask ? "No" : "Cancel");
  const std::string title = text_arg(call.args, "title").value_or(services.context.config.product_name);

  GtkWidget* dialog = gtk_message_dialog_new(
      call.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(call.args), GTK_BUTTONS_NONE, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (!is_message) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* request = new MessageRequest{is_message, ok_label, std::move(call.reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  if (services.automation) g_signal_connect(dialog, "map", G_CALLBACK(on_map_press_ok), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace gleanary::shell

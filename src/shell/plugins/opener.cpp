/*
 * Opens a URL with the desktop's handler, or shows an item in its file manager. Revealing runs in
 * steps without blocking: reveal asks for the session bus, on_bus sends the request and on_shown
 * receives the outcome. One RevealRequest travels through these steps with the pending reply. If
 * the bus, the URI or the call fails, open_folder finishes the request instead.
 */
#include <gio/gio.h>

#include <filesystem>
#include <memory>

#include "platform/opener.h"
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/fs_files.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// Has one owner at a time: a callback takes it into a unique_ptr, then either answers and frees it
// or releases it to the next step.
struct RevealRequest {
  fs::path item;
  app::Reply reply;
};

// Without a desktop file manager on the bus, the item's folder opens in the default handler.
void open_folder(std::unique_ptr<RevealRequest> request) {
  // For "/data/a.txt" this opens "/data". The page gets an error only if this fallback fails too.
  Status opened = platform::open_url(request->item.parent_path().string());
  request->reply(opened ? Result<std::string>(std::string("null"))
                        : Result<std::string>(std::move(opened).take_error()));
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // No answer means the call failed, for example because no file manager is there or the time ran
  // out. The reason is dropped, as the folder is tried next.
  if (answer == nullptr) {
    g_clear_error(&error);
    open_folder(std::move(request));
    return;
  }
  g_variant_unref(answer);
  request->reply(std::string("null"));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  // Without a bus the conversion is skipped. With one, `error` is still null, as GLib requires
  // before it is passed on again.
  gchar* uri = bus ? g_filename_to_uri(request->item.c_str(), nullptr, &error) : nullptr;
  if (uri == nullptr) {
    g_clear_error(&error);
    if (bus) g_object_unref(bus);
    open_folder(std::move(request));
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  // The builder copies the string, so the URI can be freed at once. g_variant_new below consumes
  // the builder, which therefore needs no clearing.
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         5000, nullptr, on_shown, request.release());
  // The pending call keeps its own reference to the connection, so this one can go.
  g_object_unref(bus);
}

void reveal(const std::string& command, PluginCall& call) {
  auto path = require_text(call.args, command, "path");
  if (!path) {
    reply_error(call, std::move(path).take_error());
    return;
  }
  std::error_code ec;
  const fs::path item(*path);
  // The error_code form of exists does not throw; a path it cannot look up counts as missing. A
  // relative path gets the same answer.
  if (!item.is_absolute() || !fs::exists(item, ec)) {
    reply_error(call, fs_ops::io_error("reveal", item,
                                       std::make_error_code(std::errc::no_such_file_or_directory)));
    return;
  }
  // Normalising works on the text alone: "/a/b/../c.txt" becomes "/a/c.txt". The reply moves into
  // the request, so `call` must not be answered after this.
  auto* request = new RevealRequest{item.lexically_normal(), std::move(call.reply)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, request);
}

void open_url(const std::string& command, PluginCall& call) {
  auto url = require_text(call.args, command, "url");
  if (!url) {
    reply_error(call, std::move(url).take_error());
    return;
  }
  Status allowed = check_opener_url(*url);
  // The URL reaches the desktop only if the check passed; otherwise the check's own error is the
  // reply.
  reply_status(call, allowed ? platform::open_url(*url) : std::move(allowed));
}

}  // namespace

bool run_opener_command(PluginServices& /*services*/, const std::string& command,
                        PluginCall& call) {
  if (command == "open_url") {
    open_url(command, call);
  } else if (command == "reveal_item_in_dir") {
    reveal(command, call);
  } else {
    return false;
  }
  return true;
}

}  // namespace gleanary::shell

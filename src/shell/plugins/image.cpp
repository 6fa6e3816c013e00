#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <climits>

#include "shell/resources/image_resource.h"
#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

Result<json::Value> add_image(PluginServices& services, Result<GdkPixbuf*> pixbuf) {
  if (!pixbuf) return std::move(pixbuf).take_error();
  return json::Value(services.resources.add(std::make_shared<ImageResource>(*pixbuf)));
}

Result<json::Value> from_path(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(path, args.text("path"));
  TAKE_ARG(allowed, services.fs_scope.check(*path));
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(allowed->c_str(), &error);
  if (pixbuf == nullptr) {
    Error e = make_error(fmt::format("failed to read image at path: {} with error: {}", *path,
                                     error ? error->message : "unknown format"));
    if (error) g_error_free(error);
    return e;
  }
  return add_image(services, pixbuf);
}

Result<json::Value> new_image(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(rgba, args.bytes("rgba"));
  TAKE_ARG(width, args.unsigned_number("width"));
  TAKE_ARG(height, args.unsigned_number("height"));
  if (*width > INT_MAX / 4 || *height > INT_MAX / 4) {
    return make_error(fmt::format("invalid image size {}x{}", *width, *height));
  }
  return add_image(services, pixbuf_from_rgba(std::move(*rgba), static_cast<int>(*width),
                                              static_cast<int>(*height)));
}

Result<std::shared_ptr<ImageResource>> image_of(PluginServices& services,
                                                const PluginArgs& args) {
  return args.resource<ImageResource>(services.resources, "rid");
}

Result<json::Value> image_command(PluginServices& services, const std::string& command,
                                  const PluginArgs& args) {
  if (command == "from_bytes") {
    TAKE_ARG(bytes, args.bytes("bytes"));
    return add_image(services, decode_image(*bytes));
  }
  if (command == "from_path") return from_path(services, args);
  if (command == "new") return new_image(services, args);
  TAKE_ARG(image, image_of(services, args));
  if (command == "size") return size_json((*image)->width(), (*image)->height());
  return bytes_value((*image)->rgba());  // "rgba"
}

}  // namespace

bool run_image_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const bool known = command == "from_bytes" || command == "from_path" || command == "new" ||
                     command == "rgba" || command == "size";
  if (!known) return false;
  reply_json(call, image_command(services, command, PluginArgs(call.args, command)));
  return true;
}

}  // namespace gleanary::shell

/*
 * Makes image resources from encoded bytes, a file or raw RGBA, and answers with their size or
 * pixels. run_image_command claims the commands it knows and queues them as file work; there
 * image_pixels serves "rgba" and image_command the rest. The three ways of making an image meet in
 * add_image, which stores it in the shared resource table. Later commands find it there by its
 * "rid".
 */
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <climits>

#include "shell/resources/image_resource.h"
#include "shell/base/args.h"
#include "shell/base/page_limits.h"
#include "shell/plugins/fs_files.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {
namespace {

// The answer's JSON text.
using Answer = Result<std::string>;

// Takes a result rather than a bare pixbuf, so new_image can pass on its conversion as it is; a
// failure goes through and nothing is added to the table.
Answer add_image(PluginServices& services, Result<GdkPixbuf*> pixbuf) {
  if (!pixbuf) return std::move(pixbuf).take_error();
  return answer_text(services.resources.add(std::make_shared<ImageResource>(*pixbuf)));
}

// Read like any file the page reads: within the file scope, decided on what was opened.
Answer from_path(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(path, args.text("path"));
  TAKE_ARG(allowed, services.fs_scope.check(*path));
  auto read_error = [&](const std::string& reason) {
    return make_error(fmt::format("failed to read image at path: {} with error: {}", *path, reason));
  };
  const fs_ops::Target target{*path, *allowed};
  // What the head alone tells (an XPM's size) refuses the image before the whole file is read.
  if (auto head = fs_ops::read_head(services.fs_scope, target, std::size_t{64} << 10)) {
    if (auto refusal = refusal_before_decoding(*head)) return read_error(*refusal);
  }
  // A head that could not be read is passed over above, because this call opens the file again and
  // reports its own failure.
  auto bytes = fs_ops::read_bytes(services.fs_scope, target);
  if (!bytes) {
    // A refusal keeps its own wording, recognised by the text not_opened writes. Other failures
    // are wrapped, giving "failed to read image at path: ... with error: failed to open file at
    // path: ...".
    if (bytes.error().starts_with("forbidden path: ")) return std::move(bytes).take_error();
    return read_error(bytes.error());
  }
  auto pixbuf = decode_image(*bytes);
  if (!pixbuf) return read_error(pixbuf.error());
  return add_image(services, *pixbuf);
}

Answer new_image(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(rgba, args.bytes("rgba"));
  TAKE_ARG(width, args.unsigned_number("width"));
  TAKE_ARG(height, args.unsigned_number("height"));
  // Keeps four bytes per pixel of a row within an int, and makes the casts below lossless. With a
  // 32-bit int the largest width is 536870911, which gives 2147483644 bytes; one more pixel would
  // overflow.
  if (*width > INT_MAX / 4 || *height > INT_MAX / 4) {
    return make_error(fmt::format("invalid image size {}x{}", *width, *height));
  }
  return add_image(services, pixbuf_from_rgba(std::move(*rgba), static_cast<int>(*width),
                                              static_cast<int>(*height)));
}

Answer image_command(PluginServices& services, const std::string& command,
                     const PluginArgs& args) {
  if (command == "from_bytes") {
    TAKE_ARG(bytes, args.bytes("bytes"));
    auto pixbuf = decode_image(*bytes);
    if (!pixbuf) return make_error(fmt::format("failed to decode image: {}", pixbuf.error()));
    return add_image(services, *pixbuf);
  }
  if (command == "from_path") return from_path(services, args);
  if (command == "new") return new_image(services, args);
  // Whatever was not matched above is treated as "size". A new command needs its own branch before
  // this line as well as an entry in run_image_command's list.
  TAKE_ARG(image, args.resource<ImageResource>(services.resources, "rid"));
  return answer_text(size_json((*image)->width(), (*image)->height()));  // "size"
}

Result<std::string> image_pixels(PluginServices& services, const PluginArgs& args) {
  TAKE_ARG(image, args.resource<ImageResource>(services.resources, "rid"));
  const std::uint64_t w = (*image)->width(), h = (*image)->height();
  // Computed in 64 bits: 40000x40000 pixels are 6400000000 bytes, more than 32 bits hold. The
  // check comes before rgba() is asked for the pixels.
  if (w * h * 4 > kByteAnswerLimit) {
    return make_error(fmt::format("image of {}x{} pixels is {} bytes of RGBA; an answer carries "
                                  "at most {} MiB",
                                  w, h, w * h * 4, kByteAnswerLimit >> 20));
  }
  return (*image)->rgba();
}

}  // namespace

bool run_image_command(PluginServices& services, const std::string& command, PluginCall& call) {
  const bool known = command == "from_bytes" || command == "from_path" || command == "new" ||
                     command == "rgba" || command == "size";
  // Returns before call.args is moved out, so a call that is not handled here stays intact for the
  // caller.
  if (!known) return false;
  // Decoding and the pixels' answer take a while for a large image: off the main thread, in
  // order with the file commands (an image read after a file written sees it).
  auto args = std::make_shared<const json::Value>(std::move(call.args));
  if (command == "rgba") {
    // The work runs after this function has returned, so it holds its own copy of the command and
    // a share of the arguments. `services` is held by reference and must outlive the queued work.
    answer_bytes_from_file_work(services, call, [&services, command, args] {
      return image_pixels(services, PluginArgs(*args, command));
    });
    return true;
  }
  answer_from_file_work(services, call, [&services, command, args] {
    return image_command(services, command, PluginArgs(*args, command));
  });
  return true;
}

}  // namespace gleanary::shell

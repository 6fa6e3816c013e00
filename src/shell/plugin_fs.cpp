/*
 * Answers write_text_file: takes two text arguments, asks the scope about the path, and writes the
 * contents to the path the scope gave back. The return value only says whether the command was
 * recognised, so a refused path or a failed write still returns true, with the error in the reply.
 */
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/plugins.h"

namespace gleanary::shell {
namespace {

Status write_text(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed open skips the write and falls into the check below, so both cases give the same
  // message.
  if (out) out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) {
    return make_error(fmt::format("failed to write file at path: {} with error: {}",
                                  path.string(), std::strerror(errno)));
  }
  return {};
}

}  // namespace

bool run_fs_command(PluginServices& services, const std::string& command, PluginCall& call) {
  if (command != "write_text_file") return false;
  const auto path = text_arg(call.args, "path");
  const auto contents = text_arg(call.args, "contents");
  if (!path || !contents) {
    // With both keys missing, path is the one reported.
    call.reply(make_error(fmt::format("command {} missing required key {}", command,
                                      path ? "contents" : "path")));
    return true;
  }
  auto allowed = services.fs_scope.check(*path);
  if (!allowed) {
    call.reply(std::move(allowed).take_error());
    return true;
  }
  Status written = write_text(*allowed, *contents);
  call.reply(written ? Result<std::string>(std::string("null"))
                     : Result<std::string>(std::move(written).take_error()));
  return true;
}

}  // namespace gleanary::shell

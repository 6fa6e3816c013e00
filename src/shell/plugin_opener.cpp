/*
 * Answers open_url: the url argument has to pass check_opener_url before platform::open_url
 * receives it, and success is answered with JSON null. Returning true means the command was
 * recognised, even when the reply is an error.
 */
#include "platform/opener.h"
#include "shell/plugins.h"

namespace gleanary::shell {

bool run_opener_command(PluginServices& /*services*/, const std::string& command,
                        PluginCall& call) {
  if (command != "open_url") return false;
  const auto url = text_arg(call.args, "url");
  if (!url) {
    call.reply(make_error("command open_url missing required key url"));
    return true;
  }
  Status allowed = check_opener_url(*url);
  if (!allowed) {
    call.reply(std::move(allowed).take_error());
    return true;
  }
  Status opened = platform::open_url(*url);
  call.reply(opened ? Result<std::string>(std::string("null"))
                    : Result<std::string>(std::move(opened).take_error()));
  return true;
}

}  // namespace gleanary::shell

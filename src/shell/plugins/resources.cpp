/*
 * Lets the page close a resource by its number, answering null on success and an error otherwise.
 */
#include "shell/base/args.h"
#include "shell/plugins/plugins.h"

namespace gleanary::shell {

bool run_resources_command(PluginServices& services, const std::string& command,
                           PluginCall& call) {
  if (command != "close") return false;
  auto rid = require_unsigned(call.args, command, "rid");
  if (!rid) {
    reply_error(call, std::move(rid).take_error());
  } else if (*rid > UINT32_MAX || !services.resources.close(static_cast<ResourceId>(*rid))) {
    reply_error(call, invalid_resource(*rid));
  } else {
    reply_null(call);
  }
  return true;
}

}  // namespace gleanary::shell

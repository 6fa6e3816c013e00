#pragma once
// The script placed in the page before its own scripts run: the internal bridge objects the
// page's invoke, transformCallback, listen and unlisten are built on.
#include <string>
#include <string_view>

namespace gleanary::shell {

// window.webkit.messageHandlers.<kBridgeHandlerName> carries every command.
inline constexpr const char* kBridgeHandlerName = "gleanary";

// Defines window.__GLEANARY_INTERNALS__ {invoke, transformCallback, unregisterCallback,
// runCallback} and window.__GLEANARY_EVENT_PLUGIN_INTERNALS__ {unregisterListener,
// deliverEvent, listen, unlisten}. Every message it posts carries `frame_key` under "key":
// the script runs in the top frame only, and sub-frames, which see the same message channel,
// cannot read it.
std::string bridge_script(std::string_view frame_key);

}  // namespace gleanary::shell

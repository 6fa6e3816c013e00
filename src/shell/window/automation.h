#pragma once
// Remote control of the window by a WebDriver server, only when the program is started with
// --automation.
#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

inline constexpr const char* kAutomationFlag = "--automation";

struct AutomationHooks {
  // The main view, answered to the first request for a view.
  std::function<WebKitWebView*()> main_view;
  // A new controlled window's view for every later request.
  std::function<WebKitWebView*()> new_view;
};

// Allows automation in `context` and answers its sessions with the application's name and
// version and with the views of `hooks`.
void enable_automation(WebKitWebContext* context, const char* name, unsigned major,
                       unsigned minor, unsigned patch, AutomationHooks hooks);

}  // namespace gleanary::shell

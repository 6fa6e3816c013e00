/*
 * Lets automation sessions drive the application's views. enable_automation connects a handler to
 * the context; when a session starts, that handler gives it the application's identity and
 * connects a second one that hands out views. Both work on the one AutomationState made by
 * enable_automation, so what one session has used up stays used up for the next.
 */
#include "shell/window/automation.h"

#include <webkit2/webkit2.h>

#include <string>

namespace gleanary::shell {
namespace {

struct AutomationState {
  std::string name;
  unsigned major, minor, patch;
  AutomationHooks hooks;
  // Set by the first request and never cleared: a later session's first request gets new_view(),
  // not the main view again.
  bool main_view_given = false;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  if (!state->main_view_given) {
    state->main_view_given = true;
    return state->hooks.main_view();  // transfer none
  }
  return state->hooks.new_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  // Only effective inside this handler: the driver matches browserName against it.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->name.c_str());
  webkit_application_info_set_version(info, state->major, state->minor, state->patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), state);
}

}  // namespace

void enable_automation(WebKitWebContext* context, const char* name, unsigned major,
                       unsigned minor, unsigned patch, AutomationHooks hooks) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the process: the context never goes away before it ends.
  auto* state = new AutomationState{name, major, minor, patch, std::move(hooks)};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), state);
}

}  // namespace gleanary::shell

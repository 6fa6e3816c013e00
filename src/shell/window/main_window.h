#pragma once
// One application window: a GTK window holding one web view that shows an application page.
#include <functional>
#include <string>

#include "app/window_event.h"
#include "shell/base/app_context.h"
#include "shell/bridge/bridge.h"
#include "shell/base/shell_window.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GdkPixbuf GdkPixbuf;

namespace gleanary::shell {

struct WindowServices {
  WebKitWebContext* web_context;
  GdkPixbuf* icon;
  bool automation;  // views are built as controlled by automation
  Bridge* bridge;
  EventHub* events;
  // Every event of every window, on the main thread.
  std::function<void(const std::string& label, app::WindowEventKind)> on_event;
  // After a window is gone.
  std::function<void(const std::string& label)> on_destroyed;
  const EmbeddedAssetTable* assets = nullptr;  // where a window's page is read from
};

// Creates and shows the window `settings` describe; loads its page when it names one.
ShellWindow open_window(const WindowSettings& settings, const WindowServices& services);

// Whether a navigation to `uri` may happen inside the view; http and https addresses go to
// the system's browser instead, anything else is dropped.
bool navigation_stays_in_view(std::string_view uri);

}  // namespace gleanary::shell

#pragma once
// One open application window and the set of them by label.
#include <map>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

using WindowMap = std::map<std::string, ShellWindow>;

}  // namespace gleanary::shell

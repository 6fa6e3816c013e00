#pragma once
// The window's side of the module loaded into its web process.
#include <optional>
#include <string>

#include "json/value.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

// Has every web process of `context` load the module: from beside the running program, else
// from where this build put it. Without it the page works the same and only keeps more memory.
void load_web_process_module(WebKitWebContext* context);

// A command the page in `view` sent. When it loads another project's canvas than the one the
// view showed, its web process is asked to collect the previous canvas once the new one is drawn.
void note_page_command(WebKitWebView* view, const std::string& name, const std::optional<json::Value>& args);

}  // namespace gleanary::shell

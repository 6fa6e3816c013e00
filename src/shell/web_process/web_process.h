#pragma once
// The window's side of the module loaded into its web process.
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

// Has every web process of `context` load the module: from beside the running program, else
// from where this build put it. Without it the page works the same and only keeps more memory.
void load_web_process_module(WebKitWebContext* context);

// The page loads a project's canvas: when it is another project than the one `view` showed,
// its web process is asked to collect the previous canvas once the new one is drawn.
void note_canvas_project(WebKitWebView* view, const std::string& project_id);

}  // namespace gleanary::shell

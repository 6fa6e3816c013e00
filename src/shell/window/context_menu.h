#pragma once
// The web view's right-click menu as a desktop tool's: WebKit's page items (back, forward,
// reload, stop, frames and links in new windows, media and image items, the inspector) are
// taken out, and only the editing and clipboard items of text are kept.
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

// With nothing left to show, no menu opens. With `report` (the window under automation), each
// menu is written to standard output as "context menu: kept <labels>; dropped <labels>", the
// labels joined by " | ", so the items a user would see can be checked.
void use_editing_context_menu(WebKitWebView* view, bool report);

}  // namespace gleanary::shell

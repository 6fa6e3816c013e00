#pragma once
// The page's alert, confirm and prompt boxes as the application's own dialogs.
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

// Shows the boxes that `view`'s page opens as native dialogs titled `title`, with the same
// text and answers. A view controlled by automation keeps WebKit's own handling, which the
// WebDriver alert commands rely on.
void use_native_script_dialogs(WebKitWebView* view, const char* title);

}  // namespace gleanary::shell

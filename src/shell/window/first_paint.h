#pragma once
// Start-up measurement: with GLEANARY_REPORT_FIRST_PAINT set, the app prints the wall-clock
// time of the page's first contentful paint to standard error as
// "first paint at {ms since the epoch} (page load started at {ms})", so a benchmark can time
// exec to first paint and tell the native start-up from the page's own.
// Without the variable nothing is watched.
typedef struct _WebKitWebView WebKitWebView;

namespace gleanary::shell {

void report_first_paint_when_asked(WebKitWebView* view);

}  // namespace gleanary::shell

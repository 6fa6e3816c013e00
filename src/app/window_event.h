#pragma once
// The one window-event hook: closing the main window ends the ChromeDriver process.
#include <string>

namespace gleanary::app {

enum class WindowEventKind {
  kResized,
  kMoved,
  kCloseRequested,
  kDestroyed,
  kFocused,
  kUnfocused,
  kScaleFactorChanged,
  kDragDrop,
  kThemeChanged,
};

// Called by the shell on the main thread for every event of every window. Acts on a close
// request alone and never prevents the close.
void handle_window_event(const std::string& window_label, WindowEventKind event);

}  // namespace gleanary::app

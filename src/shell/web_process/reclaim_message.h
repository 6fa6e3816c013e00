#pragma once
// The message the window sends its web process when the canvas has changed project: the
// process then collects the old canvas's garbage once the new one is drawn.

namespace gleanary::shell {

inline constexpr const char* kReclaimMessage = "gleanary.reclaim-memory";

// The folder beside the program that holds the web process's module and nothing else (WebKit
// loads every module in the folder it is given).
inline constexpr const char* kWebProcessFolder = "web-process";

}  // namespace gleanary::shell

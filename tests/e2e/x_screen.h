#pragma once
// The X server's own picture of the screen. WebDriver's screenshots hold only the web view;
// what GTK draws over it (script dialogs, a drop-down's open list, file choosers) is read
// from the server.
#include <optional>
#include <string>
#include <vector>

namespace gleanary::e2e {

struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};

class XScreen {
 public:
  // `display` is the number of an Xvfb display, "99" for ":99".
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool open() const { return display_ != nullptr; }
  // The mapped windows directly on the root, bottom to top.
  std::vector<ScreenBox> top_windows() const;
  // The mean luminance (0-255, Rec. 601) of the box, none when it cannot be read.
  std::optional<double> mean_luminance(const ScreenBox& box) const;

 private:
  void* display_ = nullptr;  // Display*, kept out of the tests' headers
};

}  // namespace gleanary::e2e

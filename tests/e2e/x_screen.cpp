/*
 * Reads window positions and brightness straight from an X display over one connection, opened in
 * the constructor and closed in the destructor. If it could not be opened, both readers return an
 * empty result instead of calling Xlib with null. Boxes are in root window coordinates, so one
 * from top_windows can be handed to mean_luminance as it is.
 */
#include "e2e/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace gleanary::e2e {

namespace {
Display* as_display(void* d) { return static_cast<Display*>(d); }
}  // namespace

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay((":" + display).c_str())) {}

XScreen::~XScreen() {
  if (display_) XCloseDisplay(as_display(display_));
}

std::vector<ScreenBox> XScreen::top_windows() const {
  std::vector<ScreenBox> boxes;
  if (!display_) return boxes;
  Display* d = as_display(display_);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int count = 0;
  // The root is passed as input and output alike, since the query reports the same root again.
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return boxes;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
      boxes.push_back({a.x, a.y, a.width, a.height});
    }
  }
  // The child list is allocated by Xlib and has to be freed here.
  if (children) XFree(children);
  return boxes;
}

std::optional<double> XScreen::mean_luminance(const ScreenBox& box) const {
  if (!display_) return std::nullopt;
  Display* d = as_display(display_);
  const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
  const int x = std::max(box.x, 0), y = std::max(box.y, 0);
  // The box is cut to the screen: x = -10 with width 50 becomes x = 0 with w = 40. XGetImage fails
  // with an error on areas outside the root.
  const int w = std::min(box.x + box.width, screen_w) - x, h = std::min(box.y + box.height, screen_h) - y;
  if (w <= 0 || h <= 0) return std::nullopt;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  double sum = 0;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // The tests' Xvfb screens are 24-bit true colour: red, green, blue from the top byte down.
      const unsigned long p = XGetPixel(image, col, row);
      const double r = (p & image->red_mask) >> 16, g = (p & image->green_mask) >> 8, b = p & image->blue_mask;
      sum += 0.299 * r + 0.587 * g + 0.114 * b;
    }
  }
  XDestroyImage(image);
  return sum / (static_cast<double>(w) * h);
}

}  // namespace gleanary::e2e

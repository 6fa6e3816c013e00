#pragma once
// Fixed bounds on what one page call may make the shell read, decode or build. Each is far
// above any real use; past it the call is refused, before anything large is allocated, with a
// text naming the bound.
#include <cstddef>

namespace gleanary::shell {

// A file read whole by the page (bytes or text), an image's encoded bytes, one line of a
// line reader, and an image's decoded RGBA pixels.
inline constexpr std::size_t kPageReadLimit = std::size_t{256} << 20;
inline constexpr const char* kPageReadLimitText = "256 MiB";

// Bytes one answer carries (`fs|read_file`, `image|rgba`). The page gets them as an array of
// numbers, sent as Base64 text that is copied several times on its way (the envelope, the
// script string, its serialisation): at this size the application's peak stays near 1 GiB.
inline constexpr std::size_t kByteAnswerLimit = std::size_t{128} << 20;

// Pixels on either side of an image.
inline constexpr int kImageSideLimit = 16'384;

// Items in one menu or submenu, and levels of a menu with its submenus (the menu is level 1).
inline constexpr std::size_t kMenuItemLimit = 1'000;
inline constexpr std::size_t kMenuDepthLimit = 16;
// Items in a menu with all its submenus, a submenu counting as one: GTK makes them on the main
// thread, so this bounds how long one call holds the window (the largest takes well under 1 s).
inline constexpr std::size_t kMenuTreeItemLimit = 5'000;

}  // namespace gleanary::shell

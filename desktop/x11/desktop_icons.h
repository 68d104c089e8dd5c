// A file manager's icons and labels told from its wallpaper: the pixels of its desktop window's
// picture that differ from the wallpaper it publishes on the root (_XROOTPMAP_ID, tiled from the
// root's 0,0 when smaller than the screen), or, when it publishes none that can be read (pcmanfm
// showing a solid colour leaves none, or names a pixmap since freed), from its commonest colour.
// Shadows and smoothed edges count with the icons: the snow rests on whatever is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/x11/x_connection.h"

namespace desktop {

// What reading the icons found.
enum class DesktopIcons {
  Found,       // mask holds them (all zero when there are none)
  Unknown,     // most of the picture differs from any wallpaper: nothing can be told apart
  Unreadable,  // the picture could not be read (gone, or another depth than the screen's)
};

// Reads picture (the desktop window's, its 0,0 at the screen's -sourceX, -sourceY) over the
// screen's width x height and fills mask (a byte a pixel, nonzero on an icon).
DesktopIcons ReadDesktopIcons(::Display* display, int screen, Pixmap picture, int sourceX,
                              int sourceY, std::vector<uint8_t>* mask);

}  // namespace desktop

// Where the screen's picture sits in a window of any size: the largest whole multiple of the
// screen that fits, centred, with bars beside or above it, so that the aspect is kept and every
// screen pixel is a square of window pixels. Only a window smaller than the screen shows it
// shrunk. The mouse is mapped back through the same sums.
#pragma once

#include "desktop/screen/geometry.h"

namespace desktop {

struct Letterbox {
  int screenWidth = 0;
  int screenHeight = 0;
  Rect picture;  // in window pixels

  static Letterbox Fit(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

  // The screen pixel shown at window pixel (x, y); a point on the bars or outside the window
  // gives the nearest screen pixel.
  int ScreenX(int windowX) const;
  int ScreenY(int windowY) const;
  // The window pixels that show the screen pixels of r (those whose ScreenX and ScreenY fall in
  // r); empty when the picture is shrunk so far that none does.
  Rect WindowRect(const Rect& r) const;
};

// The largest scale, at most scale, at which a width x height screen fits an area of
// areaWidth x areaHeight; 0 when not even scale 1 does.
int FittingScale(int width, int height, int scale, int areaWidth, int areaHeight);

}  // namespace desktop

/*
 * Places the screen's picture in a window and converts points and rectangles between the two. Fit
 * works out the picture's rectangle once; the other members only read it, so they follow a resized
 * window only after a new Fit. Products that could overflow an int are mostly taken in 64 bits
 * before dividing.
 */
#include "desktop/screen/letterbox.h"

#include <algorithm>
#include <cstdint>

namespace desktop {
namespace {

// a * b / c rounded up, for a, b >= 0 and c > 0.
int ScaleUp(int a, int b, int c) {
  return static_cast<int>((int64_t{a} * b + c - 1) / c);
}

// A letterbox not fitted yet (a window that has shown nothing) puts every point at 0.
int Along(int window, int start, int length, int screen) {
  if (length <= 0) return 0;
  // Clamping to 0..length - 1 sends points on the bars to the edge pixel and keeps the result
  // below screen.
  const int64_t offset = std::clamp<int64_t>(window - start, 0, length - 1);
  return static_cast<int>(offset * screen / length);
}

}  // namespace

Letterbox Letterbox::Fit(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  Letterbox box{screenWidth, screenHeight, {}};
  // Whole division: a 640 x 256 screen in a 1300 x 600 window gives min(2, 2) = 2, a 1280 x 512
  // picture at (10, 44).
  const int scale = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
  int width = screenWidth * scale, height = screenHeight * scale;
  if (scale < 1) {
    // Shrunk to the side that limits it.
    if (int64_t{windowWidth} * screenHeight <= int64_t{windowHeight} * screenWidth) {
      width = windowWidth;
      height = static_cast<int>(int64_t{screenHeight} * windowWidth / screenWidth);
    } else {
      height = windowHeight;
      width = static_cast<int>(int64_t{screenWidth} * windowHeight / screenHeight);
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
  }
  box.picture = {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
  return box;
}

int Letterbox::ScreenX(int windowX) const {
  return Along(windowX, picture.x, picture.width, screenWidth);
}

int Letterbox::ScreenY(int windowY) const {
  return Along(windowY, picture.y, picture.height, screenHeight);
}

Rect Letterbox::WindowRect(const Rect& r) const {
  // Edges round up because Along rounds down. At half size pixel 0 covers offsets 0 to 1, pixel 1
  // covers 1 to 1, which is empty.
  const int left = ScaleUp(r.x, picture.width, screenWidth);
  const int right = ScaleUp(r.x + r.width, picture.width, screenWidth);
  const int top = ScaleUp(r.y, picture.height, screenHeight);
  const int bottom = ScaleUp(r.y + r.height, picture.height, screenHeight);
  return {picture.x + left, picture.y + top, right - left, bottom - top};
}

int FittingScale(int width, int height, int scale, int areaWidth, int areaHeight) {
  while (scale >= 1 && (width * scale > areaWidth || height * scale > areaHeight)) --scale;
  return std::max(scale, 0);
}

}  // namespace desktop

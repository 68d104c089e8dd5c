// What changed on a screen of pens since it was last shown, so that whoever shows it (the desktop's
// window, a mirror on another display) converts and sends only that, and nothing at all when
// nothing changed.
//
// What changed is found by comparing the screen with a copy of what was last taken. Every write
// to the live bitmap sets a change mark for its 32 pixels (WritePixel does, and so does the
// desktop when it draws), so only the marked parts need comparing: nothing at all when nothing
// moves, and a few thousand bytes for a frame of stars, however large the screen. Without marks
// (a bitmap whose writers set none) every row is compared, and that still loses no change. A pen
// whose colour changed counts as a change of every pixel drawn in it. No SDL or X11 here.
//
//   desktop::ScreenDamage damage(width, height);
//   for (const desktop::Rect& r : damage.Take(live, palette, marks)) Show(damage.shown(), r);
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/scene.h"
#include "platform/host/machine.h"

namespace desktop {

class ScreenDamage {
 public:
  // A tile: the unit in which changes are gathered into rectangles. Its size trades the number
  // of rectangles against pixels sent that did not change.
  static constexpr int kTileWidth = 16;
  static constexpr int kTileHeight = 8;
  // What one more rectangle costs whoever sends them, in pixels: two neighbouring changes are
  // sent as one rectangle when that adds fewer unchanged pixels than this.
  static constexpr int kRectanglePixels = 256;

  ScreenDamage(int width, int height);

  // Compares live (width x height pens, row after row) and the colours of its pens (rgb4, one
  // per pen) with what the last call took, takes the changes into shown() and palette(), and
  // returns disjoint rectangles that cover every changed pixel; empty when nothing changed. The
  // first call, and the first after Invalidate, return the whole screen. With marks (live's
  // change marks, see BitMap::ChangeMarks) only the marked parts are compared, and the marks
  // are cleared; null compares all of live. Show the pixels from shown(), not from live: a pixel
  // written during the call is then either shown now or found by the next call.
  const std::vector<Rect>& Take(const uint8_t* live, const uint16_t palette[host::kPenCount],
                                uint8_t* marks = nullptr);

  // The next Take returns the whole screen (whoever shows it lost its picture).
  void Invalidate() { whole_ = true; }

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* shown() const { return shown_.data(); }  // the pens as last taken
  const uint16_t* palette() const { return palette_; }    // their colours as last taken

 private:
  // The changed pixels found so far in one tile of the current band of rows.
  struct TileBounds {
    int left, right, top, bottom;  // inclusive; left > right while the tile is unchanged
  };

  bool TakeMarks(uint8_t* marks);
  void TakeBand(const uint8_t* live, int top, int bottom, bool marked, const bool* recoloured);
  void TakeMarkedParts(const uint8_t* live, int y);
  void TakeChanges(const uint8_t* live, int y, int begin, int end);
  void FindRecolouredPixels(int top, int bottom, const bool* recoloured);
  void EmitBand();

  int width_;
  int height_;
  bool whole_ = true;
  std::vector<uint8_t> shown_;
  std::vector<uint8_t> taken_;  // the marks set since the last call, while one runs
  uint16_t palette_[host::kPenCount] = {};
  std::vector<TileBounds> tiles_;  // one per tile across the screen
  std::vector<Rect> rects_;
};

}  // namespace desktop

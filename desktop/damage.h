// What changed on a screen of pens since it was last shown, so that whoever shows it (the desktop's
// window, a mirror on another display) converts and sends only that, and nothing at all when
// nothing changed.
//
// The programs write the live bitmap directly, so nobody reports a change: the screen is compared
// with a copy of what was last taken, a row at a time and, in a row that differs, tile by tile.
// That costs one memcmp of the screen per refresh when nothing moves, asks nothing of the pixel
// writers, and cannot miss a writer. A pen whose colour changed counts as a change of every pixel
// drawn in it. No SDL or X11 here.
//
//   desktop::ScreenDamage damage(width, height);
//   for (const desktop::Rect& r : damage.Take(live, palette)) Show(damage.shown(), r);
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
  static constexpr int kTileWidth = 32;
  static constexpr int kTileHeight = 8;
  // What one more rectangle costs whoever sends them, in pixels: two neighbouring changes are
  // sent as one rectangle when that adds fewer unchanged pixels than this.
  static constexpr int kRectanglePixels = 512;

  ScreenDamage(int width, int height);

  // Compares live (width x height pens, row after row) and the colours of its pens (rgb4, one
  // per pen) with what the last call took, takes the changes into shown() and palette(), and
  // returns disjoint rectangles that cover every changed pixel; empty when nothing changed. The
  // first call, and the first after Invalidate, return the whole screen. Show the pixels from
  // shown(), not from live: a pixel written during the call is then either shown now or found
  // by the next call.
  const std::vector<Rect>& Take(const uint8_t* live, const uint16_t palette[host::kPenCount]);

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

  void TakeBand(const uint8_t* live, int top, int bottom, const bool* recoloured);
  void TakeRowChanges(const uint8_t* live, int y);
  void TakeStretch(const uint8_t* from, uint8_t* to, int y, int tile, int first, int last);
  void FindRecolouredPixels(int top, int bottom, const bool* recoloured);
  void EmitBand();

  int width_;
  int height_;
  bool whole_ = true;
  std::vector<uint8_t> shown_;
  uint16_t palette_[host::kPenCount] = {};
  std::vector<TileBounds> tiles_;  // one per tile across the screen
  std::vector<Rect> rects_;
};

}  // namespace desktop

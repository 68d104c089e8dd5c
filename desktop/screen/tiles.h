// Which parts of a picture changed, in tiles: the one unit of damage of every way of showing the
// screen. ScreenDamage (damage.h) finds the changes tile by tile for the window and the mirror,
// and the X sink paints what a batch changed a tile at a time (x11/tile_painter.h), both in the
// tiles of this size. A TileSet marks tiles so that a frame of thousands of single changed
// pixels becomes a few rectangles; Runs gives them as horizontal runs of marked tiles, clipped
// to the picture.
#pragma once

#include <vector>

#include "desktop/screen/geometry.h"

namespace desktop {

class TileSet {
 public:
  // A tile's size trades the number of rectangles against pixels sent that did not change.
  static constexpr int kTileWidth = 32;
  static constexpr int kTileHeight = 16;

  TileSet(int width, int height);

  // Marks every tile that area touches (area may reach outside the picture).
  void Mark(const Rect& area);
  void MarkAll();
  void Clear();
  bool Any() const { return marked_ > 0; }

  // The marked tiles as rectangles, each a run of marked tiles side by side in one row of
  // tiles, clipped to the picture; left to right, top to bottom.
  std::vector<Rect> Runs() const;

 private:
  int width_;
  int height_;
  int across_;
  int down_;
  int marked_ = 0;
  std::vector<bool> tiles_;
};

}  // namespace desktop

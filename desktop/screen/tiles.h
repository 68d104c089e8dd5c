// The tile: the unit in which every way of showing the screen gathers what changed.
// ScreenDamage (damage.h) finds the changes tile by tile for the window and the mirror, and the
// X sink paints what a batch changed a tile at a time (x11/tile_painter.h), both in tiles of
// this size.
#pragma once

namespace desktop {

struct Tile {
  // A tile's size trades the number of rectangles against pixels sent that did not change.
  static constexpr int kWidth = 32;
  static constexpr int kHeight = 16;
};

}  // namespace desktop

/*
 * Keeps a grid of tiles over an area and gives the marked ones back as rectangles. Mark adds the
 * tiles a rectangle touches; Runs joins neighbours within a row into one rectangle and leaves the
 * marks in place until Clear. marked_ counts the marked tiles, so Mark raises it just for a tile
 * not yet marked.
 */
#include "desktop/screen/tiles.h"

#include <algorithm>

namespace desktop {

TileSet::TileSet(int width, int height)
    : width_(width),
      height_(height),
      across_((width + kTileWidth - 1) / kTileWidth),
      down_((height + kTileHeight - 1) / kTileHeight),
      tiles_(static_cast<size_t>(across_) * down_, false) {}

void TileSet::Mark(const Rect& area) {
  const Rect inside = Intersect(area, {0, 0, width_, height_});
  if (inside.Empty()) return;
  // The last pixel inside decides the end: with tiles 32 wide, x 30 with width 2 stays in column
  // 0, and width 3 reaches column 1.
  const int left = inside.x / kTileWidth, right = (inside.x + inside.width - 1) / kTileWidth;
  const int top = inside.y / kTileHeight, bottom = (inside.y + inside.height - 1) / kTileHeight;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      auto tile = tiles_[static_cast<size_t>(row) * across_ + column];
      if (!tile) ++marked_;
      tile = true;
    }
  }
}

void TileSet::MarkAll() {
  std::fill(tiles_.begin(), tiles_.end(), true);
  marked_ = static_cast<int>(tiles_.size());
}

void TileSet::Clear() {
  std::fill(tiles_.begin(), tiles_.end(), false);
  marked_ = 0;
}

std::vector<Rect> TileSet::Runs() const {
  std::vector<Rect> runs;
  if (marked_ == 0) return runs;
  for (int row = 0; row < down_; ++row) {
    const size_t base = static_cast<size_t>(row) * across_;
    for (int column = 0; column < across_;) {
      if (!tiles_[base + column]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < across_ && tiles_[base + column]) ++column;
      const Rect run{first * kTileWidth, row * kTileHeight, (column - first) * kTileWidth,
                     kTileHeight};
      // The last column and row may reach past the area, as the constructor rounds up, so the run
      // is clipped.
      runs.push_back(Intersect(run, {0, 0, width_, height_}));
    }
  }
  return runs;
}

}  // namespace desktop

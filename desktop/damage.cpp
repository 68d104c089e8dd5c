#include "desktop/damage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace desktop {

ScreenDamage::ScreenDamage(int width, int height)
    : width_(width),
      height_(height),
      shown_(static_cast<size_t>(width) * height),
      tiles_((width + kTileWidth - 1) / kTileWidth) {}

const std::vector<Rect>& ScreenDamage::Take(const uint8_t* live,
                                            const uint16_t palette[host::kPenCount]) {
  rects_.clear();
  if (whole_) {
    std::memcpy(shown_.data(), live, shown_.size());
    std::memcpy(palette_, palette, sizeof(palette_));
    whole_ = false;
    if (width_ > 0 && height_ > 0) rects_.push_back({0, 0, width_, height_});
    return rects_;
  }
  bool recoloured[host::kPenCount] = {};
  bool anyRecoloured = false;
  for (int pen = 0; pen < host::kPenCount; ++pen) {
    recoloured[pen] = palette[pen] != palette_[pen];
    anyRecoloured = anyRecoloured || recoloured[pen];
  }
  std::memcpy(palette_, palette, sizeof(palette_));
  for (int top = 0; top < height_; top += kTileHeight) {
    TakeBand(live, top, std::min(top + kTileHeight, height_), anyRecoloured ? recoloured : nullptr);
  }
  return rects_;
}

void ScreenDamage::TakeBand(const uint8_t* live, int top, int bottom, const bool* recoloured) {
  for (TileBounds& tile : tiles_) tile = {width_, -1, bottom, top - 1};
  for (int y = top; y < bottom; ++y) TakeRowChanges(live, y);
  if (recoloured != nullptr) FindRecolouredPixels(top, bottom, recoloured);
  EmitBand();
}

// Copies exactly the differing stretch of each changed tile of row y, so that every pixel
// copied lies inside the rectangle reported for it. A tile is compared eight pixels at a time;
// the lowest and highest differing byte of a word come from its trailing and leading zeros.
void ScreenDamage::TakeRowChanges(const uint8_t* live, int y) {
  static_assert(std::endian::native == std::endian::little);
  constexpr int kWords = kTileWidth / 8;
  static_assert(kWords * 8 == kTileWidth);
  const size_t start = static_cast<size_t>(y) * width_;
  const uint8_t* from = live + start;
  uint8_t* to = shown_.data() + start;
  if (std::memcmp(from, to, width_) == 0) return;
  const int fullTiles = width_ / kTileWidth;
  for (int tile = 0; tile < fullTiles; ++tile) {
    const int x = tile * kTileWidth;
    uint64_t difference[kWords];
    uint64_t any = 0;
    for (int k = 0; k < kWords; ++k) {
      uint64_t a, b;
      std::memcpy(&a, from + x + 8 * k, 8);
      std::memcpy(&b, to + x + 8 * k, 8);
      difference[k] = a ^ b;
      any |= difference[k];
    }
    if (any == 0) continue;
    int low = 0, high = kWords - 1;
    while (difference[low] == 0) ++low;
    while (difference[high] == 0) --high;
    TakeStretch(from, to, y, tile, x + 8 * low + std::countr_zero(difference[low]) / 8,
                x + 8 * high + 7 - std::countl_zero(difference[high]) / 8);
  }
  int first = width_, last = -1;
  for (int x = fullTiles * kTileWidth; x < width_; ++x) {
    if (from[x] == to[x]) continue;
    first = std::min(first, x);
    last = x;
  }
  if (last >= 0) TakeStretch(from, to, y, fullTiles, first, last);
}

void ScreenDamage::TakeStretch(const uint8_t* from, uint8_t* to, int y, int tile, int first,
                               int last) {
  std::memcpy(to + first, from + first, last - first + 1);
  TileBounds& bounds = tiles_[tile];
  bounds.left = std::min(bounds.left, first);
  bounds.right = std::max(bounds.right, last);
  bounds.top = std::min(bounds.top, y);
  bounds.bottom = std::max(bounds.bottom, y);
}

void ScreenDamage::FindRecolouredPixels(int top, int bottom, const bool* recoloured) {
  for (int y = top; y < bottom; ++y) {
    const uint8_t* row = shown_.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) {
      if (!recoloured[row[x]]) continue;
      TileBounds& tile = tiles_[x / kTileWidth];
      tile.left = std::min(tile.left, x);
      tile.right = std::max(tile.right, x);
      tile.top = std::min(tile.top, y);
      tile.bottom = std::max(tile.bottom, y);
    }
  }
}

namespace {

int64_t Area(int left, int right, int top, int bottom) {
  return int64_t{right - left + 1} * (bottom - top + 1);
}

}  // namespace

// Left to right, a changed tile joins the rectangle before it when the pixels that adds beyond
// the two of them cost less than sending a rectangle more.
void ScreenDamage::EmitBand() {
  TileBounds open{0, -1, 0, -1};
  const auto emit = [&] {
    if (open.left > open.right) return;
    rects_.push_back({open.left, open.top, open.right - open.left + 1, open.bottom - open.top + 1});
  };
  for (const TileBounds& tile : tiles_) {
    if (tile.left > tile.right) continue;
    if (open.left <= open.right) {
      const TileBounds joined{open.left, tile.right, std::min(open.top, tile.top),
                              std::max(open.bottom, tile.bottom)};
      const int64_t added = Area(joined.left, joined.right, joined.top, joined.bottom) -
                            Area(open.left, open.right, open.top, open.bottom) -
                            Area(tile.left, tile.right, tile.top, tile.bottom);
      if (added <= kRectanglePixels) {
        open = joined;
        continue;
      }
      emit();
    }
    open = tile;
  }
  emit();
}

}  // namespace desktop

#include "desktop/damage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace desktop {

namespace {

uint64_t Word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The first and the last byte in [begin, end) where a and b differ, eight at a time: the
// lowest and highest differing byte of a word come from its trailing and leading zeros. False
// when they are equal there.
bool DifferingStretch(const uint8_t* a, const uint8_t* b, int begin, int end, int* first,
                      int* last) {
  static_assert(std::endian::native == std::endian::little);
  int x = begin;
  for (; x + 8 <= end; x += 8) {
    const uint64_t difference = Word(a + x) ^ Word(b + x);
    if (difference != 0) {
      *first = x + std::countr_zero(difference) / 8;
      break;
    }
  }
  if (x + 8 > end) {
    while (x < end && a[x] == b[x]) ++x;
    if (x == end) return false;
    *first = x;
  }
  x = end;
  for (; x - 8 >= *first; x -= 8) {
    const uint64_t difference = Word(a + x - 8) ^ Word(b + x - 8);
    if (difference != 0) {
      *last = x - 1 - std::countl_zero(difference) / 8;
      return true;
    }
  }
  while (a[x - 1] == b[x - 1]) --x;
  *last = x - 1;
  return true;
}

}  // namespace

ScreenDamage::ScreenDamage(int width, int height)
    : width_(width),
      height_(height),
      shown_(static_cast<size_t>(width) * height),
      taken_(ChangeMarkCount(shown_.size())),
      tiles_((width + kTileWidth - 1) / kTileWidth) {}

const std::vector<Rect>& ScreenDamage::Take(const uint8_t* live,
                                            const uint16_t palette[host::kPenCount],
                                            uint8_t* marks) {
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
  const bool anyMarked = marks == nullptr || TakeMarks(marks);
  if (!anyMarked && !anyRecoloured) return rects_;
  for (int top = 0; top < height_; top += kTileHeight) {
    TakeBand(live, top, std::min(top + kTileHeight, height_), marks != nullptr,
             anyRecoloured ? recoloured : nullptr);
  }
  return rects_;
}

// Moves the set marks into taken_, clearing them; whatever is written after a mark is cleared
// sets it again. Eight marks are looked at at once: most are clear.
bool ScreenDamage::TakeMarks(uint8_t* marks) {
  std::fill(taken_.begin(), taken_.end(), 0);
  bool any = false;
  const size_t count = taken_.size();
  for (size_t i = 0; i < count; i += 8) {
    if (i + 8 <= count && Word(marks + i) == 0) continue;
    for (size_t j = i; j < std::min(i + 8, count); ++j) {
      if (marks[j] == 0) continue;
      taken_[j] = std::atomic_ref<uint8_t>(marks[j]).exchange(0, std::memory_order_acquire);
      any = true;
    }
  }
  return any;
}

void ScreenDamage::TakeBand(const uint8_t* live, int top, int bottom, bool marked,
                            const bool* recoloured) {
  for (TileBounds& tile : tiles_) tile = {width_, -1, bottom, top - 1};
  for (int y = top; y < bottom; ++y) {
    if (marked) {
      TakeMarkedParts(live, y);
    } else {
      TakeChanges(live, y, 0, width_);
    }
  }
  if (recoloured != nullptr) FindRecolouredPixels(top, bottom, recoloured);
  EmitBand();
}

// The marked stretches of row y, neighbouring marks joined.
void ScreenDamage::TakeMarkedParts(const uint8_t* live, int y) {
  const size_t rowStart = static_cast<size_t>(y) * width_;
  const size_t rowEnd = rowStart + width_;
  size_t open = rowEnd;  // the start of the stretch being gathered, or rowEnd for none
  for (size_t mark = rowStart >> kChangeMarkShift; (mark << kChangeMarkShift) < rowEnd; ++mark) {
    const size_t start = std::max(mark << kChangeMarkShift, rowStart);
    if (taken_[mark] != 0) {
      if (open == rowEnd) open = start;
      continue;
    }
    if (open != rowEnd) TakeChanges(live, y, open - rowStart, start - rowStart);
    open = rowEnd;
  }
  if (open != rowEnd) TakeChanges(live, y, open - rowStart, width_);
}

// Copies exactly the differing stretch of each tile of row y between columns begin and end,
// so that every pixel copied lies inside the rectangle reported for it.
void ScreenDamage::TakeChanges(const uint8_t* live, int y, int begin, int end) {
  const size_t start = static_cast<size_t>(y) * width_;
  const uint8_t* from = live + start;
  uint8_t* to = shown_.data() + start;
  if (std::memcmp(from + begin, to + begin, end - begin) == 0) return;
  for (int tile = begin / kTileWidth; tile * kTileWidth < end; ++tile) {
    int first = 0, last = 0;
    if (!DifferingStretch(from, to, std::max(begin, tile * kTileWidth),
                          std::min(end, (tile + 1) * kTileWidth), &first, &last)) {
      continue;
    }
    std::memcpy(to + first, from + first, last - first + 1);
    TileBounds& bounds = tiles_[tile];
    bounds.left = std::min(bounds.left, first);
    bounds.right = std::max(bounds.right, last);
    bounds.top = std::min(bounds.top, y);
    bounds.bottom = std::max(bounds.bottom, y);
  }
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

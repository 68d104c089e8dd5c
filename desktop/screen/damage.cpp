#include "desktop/screen/damage.h"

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

}  // namespace

ScreenDamage::ScreenDamage(int width, int height, Gather gather, MarkRelease release)
    : width_(width),
      height_(height),
      gather_(gather),
      release_(release),
      shown_(static_cast<size_t>(width) * height),
      tiles_((width + kTileWidth - 1) / kTileWidth, TileBounds{width, -1, height, -1}) {}

const std::vector<Rect>& ScreenDamage::Take(const uint8_t* live,
                                            const uint16_t palette[host::kPenCount], uint8_t* marks,
                                            const ColourPicture* picture) {
  rects_.clear();
  marked_.clear();
  picture_ = picture;
  if (whole_) {
    std::memcpy(shown_.data(), live, shown_.size());
    std::memcpy(palette_, palette, sizeof(palette_));
    whole_ = false;
    if (width_ > 0 && height_ > 0) {
      for (int y = 0; y < height_; ++y) {
        Convert(y, 0, width_ - 1);
        if (gather_ == Gather::Stretches) rects_.push_back({0, y, width_, 1});
      }
      if (gather_ == Gather::Rectangles) rects_.push_back({0, 0, width_, height_});
    }
    return rects_;
  }
  anyRecoloured_ = false;
  for (int pen = 0; pen < host::kPenCount; ++pen) {
    recoloured_[pen] = palette[pen] != palette_[pen];
    anyRecoloured_ = anyRecoloured_ || recoloured_[pen];
  }
  std::memcpy(palette_, palette, sizeof(palette_));
  if (marks != nullptr && !TakeMarks(marks) && !anyRecoloured_) return rects_;
  band_ = 0;
  if (marks != nullptr) {
    TakeMarkedParts(live);
  } else {
    for (int y = 0; y < height_; ++y) {
      FinishBandsBefore(y / kTileHeight);
      TakeChanges(live, y, 0, width_);
    }
  }
  FinishBandsBefore((height_ + kTileHeight - 1) / kTileHeight);
  return rects_;
}

// Notes the set marks in order, clearing them or marking them taken; whatever is written after
// a mark is taken sets it again. Eight marks are looked at at once: most are clear.
bool ScreenDamage::TakeMarks(uint8_t* marks) {
  const uint8_t taken = release_ == MarkRelease::OnTake ? 0 : kTakenMark;
  const size_t count = ChangeMarkCount(shown_.size());
  for (size_t i = 0; i < count; i += 8) {
    if (i + 8 <= count && Word(marks + i) == 0) continue;
    for (size_t j = i; j < std::min(i + 8, count); ++j) {
      if (marks[j] != 0 &&
          std::atomic_ref<uint8_t>(marks[j]).exchange(taken, std::memory_order_acquire) != 0) {
        marked_.push_back(j);
      }
    }
  }
  return !marked_.empty();
}

// A mark written again since it was taken holds 1 and stays for the next Take.
void ScreenDamage::ReleaseMarks(uint8_t* marks) {
  if (release_ != MarkRelease::Explicit) return;
  for (const size_t j : marked_) {
    uint8_t expected = kTakenMark;
    std::atomic_ref<uint8_t>(marks[j]).compare_exchange_strong(expected, 0,
                                                               std::memory_order_relaxed);
  }
  marked_.clear();
}

namespace {

// How many marks ahead their pixels are asked for: the live pixels were just written by another
// process, so each first read would wait for them.
constexpr size_t kMarksAhead = 8;

}  // namespace

// The pixels of each noted mark, split where a row ends, in the order of the screen's rows.
void ScreenDamage::TakeMarkedParts(const uint8_t* live) {
  RowCursor row, ahead;
  for (size_t i = 0; i < marked_.size(); ++i) {
    if (i + kMarksAhead < marked_.size()) Prefetch(live, marked_[i + kMarksAhead], &ahead);
    size_t start = marked_[i] << kChangeMarkShift;
    const size_t end = std::min(start + kChangeMarkPixels, shown_.size());
    while (start < end) {
      row.MoveTo(start, width_);
      const size_t pieceEnd = std::min(end, row.rowStart + width_);
      FinishBandsBefore(row.y / kTileHeight);
      TakeStretch(live, row.y, static_cast<int>(start - row.rowStart),
                  static_cast<int>(pieceEnd - row.rowStart));
      start = pieceEnd;
    }
  }
}

// Asks for the memory a mark's pixels will be compared and drawn in.
void ScreenDamage::Prefetch(const uint8_t* live, size_t mark, RowCursor* ahead) const {
  const size_t start = mark << kChangeMarkShift;
  __builtin_prefetch(live + start);
  __builtin_prefetch(shown_.data() + start);
  if (picture_ == nullptr) return;
  ahead->MoveTo(start, width_);
  const Canvas& canvas = picture_->canvas;
  const ptrdiff_t x = static_cast<ptrdiff_t>(start - ahead->rowStart);
  __builtin_prefetch(canvas.pixels + (ahead->y * canvas.pitch + x) * canvas.scale, 1);
}

// Takes what differs in row y between columns begin and end, a tile at a time; an unchanged row
// is passed over at once.
void ScreenDamage::TakeChanges(const uint8_t* live, int y, int begin, int end) {
  const size_t start = static_cast<size_t>(y) * width_;
  if (std::memcmp(live + start + begin, shown_.data() + start + begin, end - begin) == 0) return;
  for (int tile = begin / kTileWidth; tile * kTileWidth < end; ++tile) {
    TakeStretch(live, y, std::max(begin, tile * kTileWidth),
                std::min(end, (tile + 1) * kTileWidth));
  }
}

// Takes the pixels of row y between columns begin and end (a mark's or a tile's worth) that
// differ from the copy. A word of pixels that differs is copied as it was read, so that what is
// copied is what was compared; its other pixels are equal already. The stretch from the first
// to the last differing pixel is converted and joins its tiles.
void ScreenDamage::TakeStretch(const uint8_t* live, int y, int begin, int end) {
  const size_t start = static_cast<size_t>(y) * width_;
  const uint8_t* from = live + start;
  uint8_t* to = shown_.data() + start;
  int first = end, last = -1;
  int x = begin;
  for (; x + 8 <= end; x += 8) {
    const uint64_t now = Word(from + x);
    const uint64_t difference = now ^ Word(to + x);
    if (difference == 0) continue;
    std::memcpy(to + x, &now, sizeof(now));
    first = std::min(first, x + std::countr_zero(difference) / 8);
    last = x + 7 - std::countl_zero(difference) / 8;
  }
  for (; x < end; ++x) {
    const uint8_t now = from[x];
    if (now == to[x]) continue;
    to[x] = now;
    first = std::min(first, x);
    last = x;
  }
  if (last < 0) return;
  Convert(y, first, last);
  if (gather_ == Gather::Stretches) {
    rects_.push_back({first, y, last - first + 1, 1});
    return;
  }
  for (int tile = first / kTileWidth; tile <= last / kTileWidth; ++tile) {
    Include(y, std::max(first, tile * kTileWidth), std::min(last, (tile + 1) * kTileWidth - 1));
  }
}

// Columns first to last of row y, as taken, into the picture.
void ScreenDamage::Convert(int y, int first, int last) {
  if (picture_ == nullptr) return;
  const uint8_t* pens = shown_.data() + static_cast<size_t>(y) * width_;
  const Canvas& canvas = picture_->canvas;
  const uint32_t* colours = picture_->colours;
  for (int x = first; x <= last; ++x) canvas.Put(x, y, colours[pens[x]]);
}

// Columns first to last of row y, within one tile, join that tile's changes.
void ScreenDamage::Include(int y, int first, int last) {
  TileBounds& tile = tiles_[first / kTileWidth];
  tile.left = std::min(tile.left, first);
  tile.right = std::max(tile.right, last);
  tile.top = std::min(tile.top, y);
  tile.bottom = std::max(tile.bottom, y);
  touched_ = true;
}

// Ends the bands of rows above the given one: their recoloured pixels found, their rectangles
// made. Without recoloured pens, bands that nothing touched are passed over at once.
void ScreenDamage::FinishBandsBefore(int band) {
  while (band_ < band) {
    if (anyRecoloured_) {
      FindRecolouredPixels(band_ * kTileHeight, std::min((band_ + 1) * kTileHeight, height_));
    }
    if (touched_) EmitBand();
    band_ = anyRecoloured_ ? band_ + 1 : band;
  }
}

void ScreenDamage::FindRecolouredPixels(int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    const uint8_t* row = shown_.data() + static_cast<size_t>(y) * width_;
    int first = width_, last = -1;
    for (int x = 0; x < width_; ++x) {
      if (!recoloured_[row[x]]) continue;
      Convert(y, x, x);
      if (gather_ == Gather::Rectangles) Include(y, x, x);
      first = std::min(first, x);
      last = x;
    }
    if (gather_ == Gather::Stretches && last >= 0)
      rects_.push_back({first, y, last - first + 1, 1});
  }
}

namespace {

int64_t Area(int left, int right, int top, int bottom) {
  return int64_t{right - left + 1} * (bottom - top + 1);
}

}  // namespace

// Left to right, a changed tile joins the rectangle before it when the pixels that adds beyond
// the two of them cost less than sending a rectangle more. The tiles are cleared for the next
// band.
void ScreenDamage::EmitBand() {
  TileBounds open{0, -1, 0, -1};
  const auto emit = [&] {
    if (open.left > open.right) return;
    rects_.push_back({open.left, open.top, open.right - open.left + 1, open.bottom - open.top + 1});
  };
  for (TileBounds& tile : tiles_) {
    if (tile.left > tile.right) continue;
    const TileBounds changed = tile;
    tile = {width_, -1, height_, -1};
    if (open.left <= open.right) {
      const TileBounds joined{open.left, changed.right, std::min(open.top, changed.top),
                              std::max(open.bottom, changed.bottom)};
      const int64_t added = Area(joined.left, joined.right, joined.top, joined.bottom) -
                            Area(open.left, open.right, open.top, open.bottom) -
                            Area(changed.left, changed.right, changed.top, changed.bottom);
      if (added <= kRectanglePixels) {
        open = joined;
        continue;
      }
      emit();
    }
    open = changed;
  }
  emit();
  touched_ = false;
}

}  // namespace desktop

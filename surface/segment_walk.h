// How a saved segment's line is walked: the part of the drawing area whose pixels a walk may
// read (WalkArea), the walk in closed form, which finds the run of points on that area and any
// point's place without visiting the points before it (Line), and the step from one point's
// pixel to the next (PixelWalk). Only saved_segment.cpp walks lines; the walks are inline, as
// they run for every point of every star's streak in every frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/graphics.h"
#include "surface/saved_segment.h"
#include "surface/screen_surface.h"

namespace segment_walk {

// The points of the drawing area whose pixels lie in the bitmap, in drawing-area coordinates.
// Only these are read: elsewhere a pixel reads as no pen, which is never the background.
// Rastport coordinates are 16-bit, so the area also ends where they would wrap.
struct WalkArea {
  int32_t xBegin, xEnd, yBegin, yEnd;

  explicit WalkArea(const ScreenSurface& surface) {
    const BitMap& bitmap = *surface.rastPort->BitMap;
    constexpr int32_t kCoordinateEnd = 32768;
    xBegin = std::max(0, -surface.left);
    yBegin = std::max(0, -surface.top);
    xEnd = std::min(surface.width,
                    std::min<int32_t>(bitmap.BytesPerRow, kCoordinateEnd) - surface.left);
    yEnd = std::min(surface.height, std::min<int32_t>(bitmap.Rows, kCoordinateEnd) - surface.top);
  }

  bool Holds(int32_t x, int32_t y) const {
    return x >= xBegin && x < xEnd && y >= yBegin && y < yEnd;
  }
};

// A segment's walk in closed form, so that a pass can find the run of points on the area and
// start anywhere without visiting the points before. From the walk's error terms (2 x minor -
// major at point 0, ties taking the diagonal step): by point j the walk has taken j steps along
// its major axis and d(j) = (2 minor j + major) / (2 major) along its minor axis, and its error
// term is error + j errorStep + d(j) (errorDiagStep - errorStep).
class Line {
 public:
  explicit Line(const SavedSegment& segment)
      : segment_(segment),
        xMajor_(segment.stepX != 0),
        major_(segment.count - 1),
        minor_(segment.errorStep / 2) {}

  struct Point {
    int32_t x, y, e;
  };
  Point At(int32_t j) const {
    if (j == 0) return {segment_.startX, segment_.startY, segment_.error};
    const int32_t d = MinorSteps(j);
    return {segment_.startX + j * segment_.stepX + d * segment_.diagX,
            segment_.startY + j * segment_.stepY + d * segment_.diagY,
            segment_.error + j * segment_.errorStep +
                d * (segment_.errorDiagStep - segment_.errorStep)};
  }

  // The points from begin up to end lie on the area; none before or after does, since the
  // walk moves monotonically along both axes.
  struct Run {
    int32_t begin, end;
  };
  Run OnArea(const WalkArea& area) const {
    // Most lines lie on the area whole, as both their ends do.
    if (area.Holds(segment_.startX, segment_.startY) &&
        area.Holds(segment_.startX + major_ * segment_.stepX + minor_ * segment_.diagX,
                   segment_.startY + major_ * segment_.stepY + minor_ * segment_.diagY)) {
      return {0, segment_.count};
    }
    return Clipped(area);
  }
  // OnArea for a line that does not lie on the area whole.
  [[gnu::noinline]] Run Clipped(const WalkArea& area) const {
    const Range x = Along(segment_.startX, xMajor_ ? segment_.stepX : segment_.diagX, area.xBegin,
                          area.xEnd, xMajor_);
    const Range y = Along(segment_.startY, xMajor_ ? segment_.diagY : segment_.stepY, area.yBegin,
                          area.yEnd, !xMajor_);
    const int64_t begin = std::max<int64_t>({0, x.begin, y.begin});
    const int64_t end = std::min<int64_t>({segment_.count, x.end, y.end});
    if (begin >= end) return {0, 0};
    return {static_cast<int32_t>(begin), static_cast<int32_t>(end)};
  }

 private:
  struct Range {
    int64_t begin, end;
  };

  // Held in 32 bits: with major and minor below 2^14 no product here reaches 2^31.
  int32_t MinorSteps(int32_t j) const {
    return j == 0 ? 0 : (2 * minor_ * j + major_) / (2 * major_);
  }
  // The first point at which the walk has taken k minor steps; count when it never does (its
  // last point has taken minor steps).
  int64_t FirstWithMinorSteps(int64_t k) const {
    if (k <= 0) return 0;
    if (k > minor_) return segment_.count;
    const auto steps = static_cast<int32_t>(k);
    return (2 * major_ * steps - major_ + 2 * minor_ - 1) / (2 * minor_);
  }
  // The points whose coordinate on one axis, start + direction x (steps on that axis), lies
  // from low up to high.
  Range Along(int64_t start, int32_t direction, int64_t low, int64_t high, bool major) const {
    const int64_t first = direction > 0 ? low - start : start - high + 1;
    const int64_t last = direction > 0 ? high - start : start - low + 1;
    if (major) return {first, last};
    return {FirstWithMinorSteps(first), FirstWithMinorSteps(last)};
  }

  const SavedSegment& segment_;
  bool xMajor_;
  int32_t major_;
  int32_t minor_;
};

// A walk over a run of points that tracks only what the pixels need: the error term and the
// index of the point's pixel in the bitmap, which also gives its change mark. Both are held in
// one word, the error term above the index's 32 bits, so that a step is one addition: the word
// is error x 2^32 + index exactly, its sign the error term's, while the index lies in the bitmap
// (below 2^32 pixels). The step is a diagonal one, or, by a mask from that sign, a straight one,
// without a branch: the diagonal steps follow no pattern a branch predictor could learn in 20
// points. Its values are copies of the segment's and the bitmap's, since the walk stores pixels
// through byte pointers, which may alias anything, and copies need not be read from memory again
// after each store.
class PixelWalk {
 public:
  // From point j on, stride points a step. A stride above 1 must take at most one minor step a
  // step (stride x minor <= major): the walk then visits exactly the points j, j + stride, and
  // so on, its error term the segment's shifted by (stride - 1) x errorStep.
  // Always inlined: a walk made by a call lives in memory that every pixel store may alias,
  // and is read and written again at each step.
  [[gnu::always_inline]] PixelWalk(const ScreenSurface& surface, const SavedSegment& segment,
                                   int32_t j, int32_t stride = 1) {
    RastPort* rp = surface.rastPort;
    const BitMap& bitmap = *rp->BitMap;
    const int32_t row = PixelRowBytes(rp);
    const Line::Point point = Line(segment).At(j);
    pixels_ = bitmap.Pixels;
    marks_ = bitmap.ChangeMarks;
    const int64_t index = PixelAddress(rp, static_cast<int16_t>(surface.left + point.x),
                                       static_cast<int16_t>(surface.top + point.y)) -
                          pixels_;
    const int64_t errorStep = segment.errorStep;
    const int64_t errorFix = errorStep - segment.errorDiagStep;
    const int64_t minorStep = segment.diagX + segment.diagY * row;
    word_ = Word(point.e + (stride - 1) * errorStep, index);
    diagonal_ = Word(stride * errorStep - errorFix,
                     stride * (segment.stepX + segment.stepY * row) + minorStep);
    straightFix_ = Word(errorFix, -minorStep);
  }

  uint8_t& Pixel() const { return pixels_[index()]; }
  // Stores pen in the point's pixel, marked as changed for whoever shows the screen, as
  // MarkPixelChanged marks it, when the bitmap has change marks (kMarked, which the pass
  // decides once for all its points: see Marked).
  template <bool kMarked>
  void Store(uint8_t pen) const {
    pixels_[index()] = pen;
    if constexpr (kMarked) MarkChanged(marks_, index());
  }
  void Step() {
    const int64_t straight = word_ >> 63;  // all ones before a straight step: the tie is diagonal
    word_ += diagonal_ + (straight & straightFix_);
  }

 private:
  static int64_t Word(int64_t error, int64_t index) { return error * (int64_t{1} << 32) + index; }
  size_t index() const { return static_cast<uint32_t>(word_); }

  uint8_t* pixels_;
  uint8_t* marks_;                  // the bitmap's change marks, or null
  int64_t word_;                    // the error term and the pixel index
  int64_t diagonal_, straightFix_;  // a diagonal step, and what a straight one differs by
};

}  // namespace segment_walk

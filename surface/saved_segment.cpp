// Star streaks that can be taken back exactly. A segment keeps its Bresenham walk rather than
// its points, and per point the pen it wrote (or -1), so the erase pass walks the line again and
// gives back only pixels that still show what was written. DrawSegment runs for every star in
// every frame: it reads each pixel once and allocates only when a line outgrows its array.
//
// A frame spends its time waiting for memory (the pixels and saved pens of thousands of lines,
// and the layer-info lock, whose atomic operations wait until every store before them has
// reached the cache) and, on a processor with smaller caches, running the walks' instructions.
// So the walks keep those waits short and let them overlap, and take few instructions a point:
// - PrefetchSegment asks for a segment's pen array and pixels a few stars before it is drawn
//   (a flat line's every few points, which reach each of its cache lines or nearly);
// - a walk visits only the run of points on the drawing area (a straight line enters and leaves
//   a rectangle once at most, and the run is found in closed form); the other points are
//   remembered as -1 without a pixel access;
// - it steps a pixel index, held in one word with the error term, by one addition a point, and
//   takes the diagonal step and the ramp entry without a branch or a division;
// - it stores a pixel only where the pen changes, with the lock or without. Under the lock,
//   storing every visited pixel (its own pen back where nothing changes, which no other program
//   can see then) would spare the branch on the pixel's value, but it measured slower: the
//   stored value then waits for the old one, and so does every later read of that pixel.
#include "surface/saved_segment.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "platform/graphics.h"
#include "platform/layers.h"
#include "surface/prefetch.h"
#include "surface/segment_walk.h"

namespace {

using segment_walk::Line;
using segment_walk::PixelWalk;
using segment_walk::WalkArea;

// The longest major axis whose walk fits 16 bits: the error terms reach 2 x major.
constexpr int64_t kMaxMajor = 16383;

// What one segment operation locks: nothing with DONOTLOCK on.
Layer_Info* SegmentLayer(const SegmentCanvas& canvas) {
  return canvas.doNotLock ? nullptr : canvas.surface->layerInfo;
}

// Saves the A pen and draw mode, sets JAM1 and the background pen, and restores both on scope
// exit, before the lock is released.
class PenState {
 public:
  PenState(RastPort* rp, int16_t backgroundPen)
      : rp_(rp), aPen_(GetAPen(rp)), drawMode_(GetDrMd(rp)) {
    SetDrMd(rp, JAM1);
    SetAPen(rp, static_cast<uint32_t>(backgroundPen));
  }
  ~PenState() {
    SetAPen(rp_, aPen_);
    SetDrMd(rp_, drawMode_);
  }
  PenState(const PenState&) = delete;
  PenState& operator=(const PenState&) = delete;

 private:
  RastPort* rp_;
  uint32_t aPen_;
  uint32_t drawMode_;
};

// condition ? a : b, by a mask rather than a branch: compilers tend to branch on such a choice,
// and the walk's diagonal steps follow no pattern a branch predictor can learn in 20 points.
template <typename Integer>
Integer Choose(bool condition, Integer a, Integer b) {
  const auto mask = -static_cast<Integer>(condition);
  return b ^ ((a ^ b) & mask);
}

// With the A pen at the background pen: gives back every point that still shows its pen.
//
// This pass branches, and should: the test for -1 depends only on the pen array, which is in
// the cache by now (see PrefetchSegment), so a wrong guess is corrected early, and a remembered
// pen is nearly always still there, so the second test is guessed right. A branch-free store
// would instead make the pixel's new value wait for its old one, and the draw pass that follows
// reads many of the same pixels (a star moves a pixel or two per frame) and would wait with it.
template <bool kMarked>
[[gnu::always_inline]] inline void ErasePassOf(const ScreenSurface& surface,
                                               const SavedSegment& segment) {
  const int32_t begin = segment.visibleBegin;
  const int32_t end = segment.visibleEnd;
  if (begin >= end) return;
  PixelWalk walk(surface, segment, begin);
  const int16_t* saved = segment.savedPens;
  const auto background = static_cast<uint8_t>(GetAPen(surface.rastPort));
  for (int32_t j = begin; j < end; ++j, walk.Step()) {
    const int16_t written = saved[j];
    if (written == -1) continue;
    if (walk.Pixel() == written) walk.Store<kMarked>(background);
  }
}

// Whether the surface's bitmap has change marks: a pass asks once, not at every store.
bool Marked(const ScreenSurface& surface) {
  return surface.rastPort->BitMap->ChangeMarks != nullptr;
}

[[gnu::always_inline]] inline void ErasePass(const ScreenSurface& surface,
                                             const SavedSegment& segment) {
  if (Marked(surface)) {
    ErasePassOf<true>(surface, segment);
  } else {
    ErasePassOf<false>(surface, segment);
  }
}

// The walk of the line from (x1, y1) to (x2, y2) in the segment's step fields; false, with
// nothing set, when the line is too long for a 16-bit walk.
bool SetUpLine(SavedSegment& segment, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               int16_t& count) {
  const int64_t wideDx = static_cast<int64_t>(x2) - x1;
  const int64_t wideDy = static_cast<int64_t>(y2) - y1;
  if (std::llabs(wideDx) > kMaxMajor || std::llabs(wideDy) > kMaxMajor) return false;

  const auto dx = static_cast<int16_t>(wideDx);
  const auto dy = static_cast<int16_t>(wideDy);
  const int16_t xDirection = dx < 0 ? -1 : 1;
  const int16_t yDirection = dy < 0 ? -1 : 1;
  const int16_t adx = static_cast<int16_t>(dx < 0 ? -dx : dx);
  const int16_t ady = static_cast<int16_t>(dy < 0 ? -dy : dy);

  const bool xMajor = adx >= ady;
  const int16_t major = xMajor ? adx : ady;
  const int16_t minor = xMajor ? ady : adx;
  count = static_cast<int16_t>(major + 1);
  segment.stepX = xMajor ? xDirection : 0;
  segment.stepY = xMajor ? 0 : yDirection;
  segment.diagX = xMajor ? 0 : xDirection;
  segment.diagY = xMajor ? yDirection : 0;
  segment.error = static_cast<int16_t>(2 * minor - major);
  segment.errorStep = static_cast<int16_t>(2 * minor);
  segment.errorDiagStep = static_cast<int16_t>(2 * minor - 2 * major);
  return true;
}

void FreeArray(const SegmentCanvas& canvas, SavedSegment& segment) {
  if (segment.capacity > 0) {
    FreePooled(canvas.pool, segment.savedPens,
               static_cast<uint32_t>(segment.capacity) * sizeof(int16_t));
  }
  segment.savedPens = nullptr;
  segment.capacity = 0;
}

// Makes room for count entries, reusing an array that is long enough.
bool EnsureCapacity(const SegmentCanvas& canvas, SavedSegment& segment, int16_t count) {
  if (count <= segment.capacity) return true;
  FreeArray(canvas, segment);
  void* memory = AllocPooled(canvas.pool, static_cast<uint32_t>(count) * sizeof(int16_t));
  if (memory == nullptr) return false;
  segment.savedPens = static_cast<int16_t*>(memory);
  segment.capacity = count;
  return true;
}

// The fixed-point step of a ramp along a line of count points (RampSteps, below).
constexpr uint64_t RampStep(uint32_t rampCount, uint32_t count) {
  return ((uint64_t{rampCount} << 32) + count - 1) / count;
}

// The steps of Velmora's ramps of 16 for the lines of most streaks, computed once: a 64-bit
// division costs as much as a dozen points of the walk.
constexpr int32_t kTabledRamp = 16;
constexpr int32_t kTabledCounts = 256;
constexpr std::array<uint64_t, kTabledCounts> kTabledRampSteps = [] {
  std::array<uint64_t, kTabledCounts> steps{};
  for (uint32_t count = 1; count < kTabledCounts; ++count) {
    steps[count] = RampStep(kTabledRamp, count);
  }
  return steps;
}();

uint64_t RampStepOf(int32_t rampCount, int32_t count) {
  if (rampCount == kTabledRamp && count < kTabledCounts) return kTabledRampSteps[count];
  return RampStep(static_cast<uint32_t>(rampCount), static_cast<uint32_t>(count));
}

// Entry j x rampCount / count of the ramp for point j, one point after the other without a
// division: j x rampCount / count in fixed point with 32 fraction bits, the step rounded up.
// The rounding adds less than j / 2^32 < 2^-18, while a quotient's fraction is at most
// 1 - 1 / count <= 1 - 2^-14, so the whole part is always the exact quotient's.
class RampSteps {
 public:
  RampSteps(int32_t rampCount, int32_t count, int32_t j)
      : step_(RampStepOf(rampCount, count)), position_(step_ * static_cast<uint32_t>(j)) {}

  int32_t At(int32_t /*j*/) const { return static_cast<int32_t>(position_ >> 32); }
  void Step() { position_ += step_; }

 private:
  uint64_t step_;
  uint64_t position_;
};

// The ramp entries of the points of Velmora's lines below 64 points, j x 16 / count for point j
// of a line of count points, looked up: one load a point where RampSteps takes three steps.
constexpr int32_t kListedCounts = 64;
constexpr auto kListedEntries = [] {
  std::array<std::array<uint8_t, kListedCounts>, kListedCounts> entries{};
  for (int32_t count = 1; count < kListedCounts; ++count) {
    for (int32_t j = 0; j < count; ++j) {
      entries[count][j] = static_cast<uint8_t>(j * kTabledRamp / count);
    }
  }
  return entries;
}();

class ListedEntries {
 public:
  explicit ListedEntries(int32_t count) : row_(kListedEntries[count].data()) {}
  int32_t At(int32_t j) const { return row_[j]; }
  void Step() {}

 private:
  const uint8_t* row_;
};

// The walk's points from run.begin up to run.end (at least one), drawn over background pixels,
// point j in the pen of the ramp's entry entries.At(j).
template <bool kMarked, typename Entries>
[[gnu::always_inline]] inline void DrawRun(const ScreenSurface& surface, SavedSegment& segment,
                                           Line::Run run, const int32_t* ramp, Entries entries) {
  PixelWalk walk(surface, segment, run.begin);
  int16_t* saved = segment.savedPens;
  const int32_t background = surface.backgroundPen;
  for (int32_t j = run.begin; j < run.end; ++j, walk.Step(), entries.Step()) {
    const uint8_t under = walk.Pixel();
    const int32_t pen = ramp[entries.At(j)];
    // A ramp cell without a pen draws nothing.
    const bool draw = under == background && pen >= 0;
    saved[j] = static_cast<int16_t>(Choose<int32_t>(draw, pen, -1));
    if (draw) walk.Store<kMarked>(static_cast<uint8_t>(pen));
  }
}

// Draws the segment's walk, which ends at (endX, endY), over background pixels inside the
// drawing area, remembering each pen; the points off the area are remembered as -1.
void DrawPass(const ScreenSurface& surface, SavedSegment& segment, int32_t endX, int32_t endY,
              const int32_t* ramp, int32_t rampCount) {
  // Most lines lie on the area whole; their ends are known here without the walk's closed form.
  const WalkArea area(surface);
  const Line::Run run = area.Holds(segment.startX, segment.startY) && area.Holds(endX, endY)
                            ? Line::Run{0, segment.count}
                            : Line(segment).Clipped(area);
  segment.visibleBegin = static_cast<int16_t>(run.begin);
  segment.visibleEnd = static_cast<int16_t>(run.end);
  int16_t* saved = segment.savedPens;
  std::fill(saved, saved + run.begin, int16_t{-1});
  if (run.begin < run.end) {
    const bool marked = Marked(surface);
    if (rampCount == kTabledRamp && segment.count < kListedCounts) {
      const ListedEntries entries(segment.count);
      if (marked) {
        DrawRun<true>(surface, segment, run, ramp, entries);
      } else {
        DrawRun<false>(surface, segment, run, ramp, entries);
      }
    } else {
      const RampSteps entries(rampCount, segment.count, run.begin);
      if (marked) {
        DrawRun<true>(surface, segment, run, ramp, entries);
      } else {
        DrawRun<false>(surface, segment, run, ramp, entries);
      }
    }
  }
  std::fill(saved + run.end, saved + segment.count, int16_t{-1});
}

}  // namespace

void DrawSegment(SegmentCanvas& canvas, SavedSegment* segment, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const int32_t* ramp, int32_t rampCount) {
  const ScreenSurface& surface = *canvas.surface;
  const LayerInfoLock guard(SegmentLayer(canvas));
  PenState penState(surface.rastPort, surface.backgroundPen);
  ErasePass(surface, *segment);

  // A line that cannot be walked in 16 bits, or whose array cannot be had, is not drawn: the
  // segment stays empty.
  segment->count = 0;
  segment->visibleBegin = segment->visibleEnd = 0;
  int16_t count = 0;
  if (!SetUpLine(*segment, x1, y1, x2, y2, count)) return;
  if (!EnsureCapacity(canvas, *segment, count)) return;
  segment->startX = x1;
  segment->startY = y1;
  segment->count = count;
  DrawPass(surface, *segment, x2, y2, ramp, rampCount);
}

namespace {

// The points apart at which a prefetch of a line's pixels asks for every cache line of them, or
// nearly: 1 for a steep line, whose points lie a row apart, a cache line each; for a flat one,
// whose points run along a row, the largest power of two up to 16 that still falls at least once
// on every row (stride x (minor + 1) <= major).
int32_t PrefetchStride(const SavedSegment& segment) {
  constexpr int32_t kLongestStride = 16;
  if (segment.stepX == 0) return 1;
  const int32_t major = segment.count - 1;
  const int32_t minor = segment.errorStep / 2;
  int32_t stride = 1;
  while (stride < kLongestStride && 2 * stride * (minor + 1) <= major) stride *= 2;
  return stride;
}

}  // namespace

void PrefetchSegment(const SegmentCanvas& canvas, const SavedSegment* segment) {
  if (segment->count == 0) return;
  // The pen array may straddle two cache lines.
  Prefetch(segment->savedPens);
  Prefetch(segment->savedPens + segment->count - 1);
  const int32_t begin = segment->visibleBegin;
  const int32_t end = segment->visibleEnd;
  if (begin >= end) return;
  const int32_t stride = PrefetchStride(*segment);
  PixelWalk walk(*canvas.surface, *segment, begin, stride);
  for (int32_t j = begin; j < end; j += stride, walk.Step()) Prefetch(&walk.Pixel());
}

void SetVisibleRun(const SegmentCanvas& canvas, SavedSegment* segment) {
  const Line::Run run =
      segment->count > 0 ? Line(*segment).OnArea(WalkArea(*canvas.surface)) : Line::Run{0, 0};
  segment->visibleBegin = static_cast<int16_t>(run.begin);
  segment->visibleEnd = static_cast<int16_t>(run.end);
}

void EraseSegment(SegmentCanvas& canvas, SavedSegment* segment) {
  {
    const ScreenSurface& surface = *canvas.surface;
    const LayerInfoLock guard(SegmentLayer(canvas));
    PenState penState(surface.rastPort, surface.backgroundPen);
    ErasePass(surface, *segment);
  }
  FreeArray(canvas, *segment);
  segment->count = 0;
  segment->visibleBegin = segment->visibleEnd = 0;
}

// Star streaks that can be taken back exactly. A segment keeps its Bresenham walk rather than
// its points, and per point the pen it wrote (or -1), so the erase pass walks the line again and
// gives back only pixels that still show what was written. DrawSegment runs for every star in
// every frame: it reads each pixel once and allocates only when a line outgrows its array.
#include "surface/saved_segment.h"

#include <cstdlib>

#include "platform/graphics.h"
#include "platform/layers.h"

namespace {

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

// One walk over a segment's points.
struct Walk {
  int32_t x;
  int32_t y;
  int16_t e;

  explicit Walk(const SavedSegment& segment)
      : x(segment.startX), y(segment.startY), e(segment.error) {}

  void Step(const SavedSegment& segment) {
    x += segment.stepX;
    y += segment.stepY;
    if (e < 0) {
      e = static_cast<int16_t>(e + segment.errorStep);
    } else {
      e = static_cast<int16_t>(e + segment.errorDiagStep);
      x += segment.diagX;
      y += segment.diagY;
    }
  }
};

// With the A pen at the background pen: gives back every point that still shows its pen.
void ErasePass(const ScreenSurface& surface, const SavedSegment& segment) {
  RastPort* rp = surface.rastPort;
  Walk walk(segment);
  for (int32_t j = 0; j < segment.count; ++j, walk.Step(segment)) {
    const int16_t written = segment.savedPens[j];
    if (written == -1) continue;
    const auto x = static_cast<int16_t>(surface.left + walk.x);
    const auto y = static_cast<int16_t>(surface.top + walk.y);
    if (ReadPixel(rp, x, y) == written) WritePixel(rp, x, y);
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

// Draws the segment's walk over background pixels inside the drawing area, remembering each pen.
void DrawPass(const ScreenSurface& surface, SavedSegment& segment, const int32_t* ramp,
              int32_t rampCount) {
  RastPort* rp = surface.rastPort;
  Walk walk(segment);
  for (int32_t j = 0; j < segment.count; ++j, walk.Step(segment)) {
    int16_t written = -1;
    if (walk.x >= 0 && walk.x < surface.width && walk.y >= 0 && walk.y < surface.height) {
      const auto x = static_cast<int16_t>(surface.left + walk.x);
      const auto y = static_cast<int16_t>(surface.top + walk.y);
      const int32_t pen = ramp[static_cast<int64_t>(j) * rampCount / segment.count];
      // A ramp cell without a pen draws nothing.
      if (pen >= 0 && ReadPixel(rp, x, y) == surface.backgroundPen) {
        written = static_cast<int16_t>(pen);
        SetAPen(rp, static_cast<uint32_t>(pen));
        WritePixel(rp, x, y);
      }
    }
    segment.savedPens[j] = written;
  }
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
  int16_t count = 0;
  if (!SetUpLine(*segment, x1, y1, x2, y2, count)) return;
  if (!EnsureCapacity(canvas, *segment, count)) return;
  segment->startX = x1;
  segment->startY = y1;
  segment->count = count;
  DrawPass(surface, *segment, ramp, rampCount);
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
}

// Line segments that remember the pen written at each of their points, so that a star's streak
// can be taken off the screen again exactly, leaving whatever has covered it since.
#pragma once

#include <cstdint>

#include "platform/exec.h"
#include "surface/screen_surface.h"

struct SavedSegment {
  int32_t startX = 0;
  int32_t startY = 0;
  int16_t count = 0;     // points of the line drawn last; 0 when empty
  int16_t capacity = 0;  // entries of savedPens; 0 when there is no array
  int16_t stepX = 0;
  int16_t stepY = 0;
  int16_t diagX = 0;
  int16_t diagY = 0;
  int16_t error = 0;
  int16_t errorStep = 0;
  int16_t errorDiagStep = 0;
  int16_t* savedPens = nullptr;  // the pen written at point j, or -1
  // The points from visibleBegin up to visibleEnd lie on the drawing area; every other point
  // was remembered as -1 and no walk touches its pixel. Both 0 when the segment is empty.
  int16_t visibleBegin = 0;
  int16_t visibleEnd = 0;
};

// Where segments are drawn and where their arrays come from.
struct SegmentCanvas {
  const ScreenSurface* surface = nullptr;
  MemPool* pool = nullptr;  // the star pool
  uint16_t doNotLock = 0;   // DONOTLOCK
};

// Erases what the segment shows, then draws the line from (x1, y1) to (x2, y2) over background
// pixels only, along ramp, and remembers it.
void DrawSegment(SegmentCanvas& canvas, SavedSegment* segment, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const int32_t* ramp, int32_t rampCount);
// Takes the segment's line off the screen, frees its array and leaves it empty.
void EraseSegment(SegmentCanvas& canvas, SavedSegment* segment);

// Asks for the memory that the next DrawSegment or EraseSegment on the segment will wait for:
// its pen array and the pixels of the line it holds. A hint that reads and writes nothing
// visible; the segment record itself should already be in the cache or on its way.
void PrefetchSegment(const SegmentCanvas& canvas, const SavedSegment* segment);

// Sets the segment's visible run from its walk and the drawing area, as DrawSegment does. Only
// for a segment that other code has drawn: the benchmarks time DrawSegment and the plain walk
// it was tuned from in turns, on the same segments.
void SetVisibleRun(const SegmentCanvas& canvas, SavedSegment* segment);

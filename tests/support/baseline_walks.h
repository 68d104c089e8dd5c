// The frame update, the saved segments' walks and the snow step as they were before they were
// tuned for memory: one point, one pixel read and one branch at a time. The benchmarks time the
// tuned code against these, in the same binary, and the tests hold the tuned code to them: both
// must leave every pixel, every saved pen, every random draw and every record alike.
//
// They work on the programs' own records and call the parts that were not tuned (SpawnFlake,
// RemoveFlake). Keep them as they are: they are the measure, not code to improve.
// Where the program would draw from its own generator, they draw from the C library's rand() as
// the code did before (seed it with std::srand); scripted draws pass through.
#pragma once

#include <cstdint>
#include <vector>

#include "snowfall/flakes.h"
#include "starfield/star_field.h"
#include "surface/guarded_pixels.h"
#include "surface/saved_segment.h"

namespace baseline {

// The draw before tuning, as a RandomDraws' draw: std::rand(), with its lock. The context is not
// used.
int32_t LibraryRand(void* context);

// As DrawSegment and EraseSegment; they keep only the fields the segment always had.
void DrawSegment(SegmentCanvas& canvas, SavedSegment* segment, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2, const int32_t* ramp, int32_t rampCount);
void EraseSegment(SegmentCanvas& canvas, SavedSegment* segment);

// As UpdateStarField, through the segments above.
void SpawnStar(StarField& field, uint32_t i);
void UpdateStarField(StarField& field);

// As the guarded pixel operations and SnowStep.
void LockSurface(GuardedPixels& pixels);
void UnlockSurface(GuardedPixels& pixels);
int32_t PlotOnBackground(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t force);
int32_t RestorePixel(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t pen);
int32_t IsSnowPixel(GuardedPixels& pixels, int16_t x, int16_t y);
void SnowStep(FlakeList& list, int32_t& wind);

// What frames of a star field leave behind, as numbers for comparing two runs: the screen's
// pixels, then every star's record and segment with its saved pens.
std::vector<int64_t> StarFieldState(const StarField& field, const BitMap& screen);

}  // namespace baseline

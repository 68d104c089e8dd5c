// Velmora's star field: stars in a three-dimensional integer space flying towards the viewer at
// the origin, each drawn as a streak from its projection to the projection of its trail end.
//
// StarField owns the star records (one AllocMem block) and the star pool that holds every
// star's SavedSegment and, through DrawSegment, their pen arrays. Start reading at
// SetUpStarField in star_field.cpp; SpawnStar (star_spawn.h) places a star, UpdateStarField
// (frame_update.h) draws a frame.
#pragma once

#include <cstdint>

#include "platform/exec.h"
#include "shell/random.h"
#include "shell/tool_settings.h"
#include "surface/pens.h"
#include "surface/saved_segment.h"
#include "surface/screen_surface.h"

struct StarRecord {
  int32_t x;
  int32_t y;
  int32_t z;
  int32_t headX;  // drawing-area point of the star's projection, as last computed
  int32_t headY;
  int32_t trailX;  // drawing-area point of the projected trail end; the centre after placing
  int32_t trailY;
  uint8_t drawn;  // 1 once the segment has been drawn since the star was last placed
  int32_t speedClass;
  SavedSegment* segment;  // owned by the star, allocated from starPool
};

// The visible volume: |x| and |y| up to this, 0 < z up to this.
constexpr int32_t kVolumeLimit = 46340;
// The range of the offset a placement adds to each coordinate of a new star.
constexpr int32_t kSpawnJitter = 808;
// Speed classes 1 to 10: WARP 9 gives classes 2 to 10, so the tables hold one entry beyond
// the nine that WARP 1 to 8 can reach. Entry 0 is never written.
constexpr int kClassTableSize = 11;

struct StarField {
  // What the field reads; its owner sets these before SetUpStarField.
  const ToolSettings* settings = nullptr;
  const ScreenSurface* surface = nullptr;
  const RampPens* pens = nullptr;
  const int32_t* starCount = nullptr;  // written by the frame pacing
  RandomDraws draws;

  // Everything below exists from SetUpStarField to TearDownStarField.
  StarRecord* stars = nullptr;
  uint32_t starTotal = 0;  // records in stars: MAX_OBJECTS, or 0 when none could be had
  // No star at or above this index is drawn: the frame update need not visit retired stars
  // beyond it, which would each cost a look at a record and nothing else.
  uint32_t drawnLimit = 0;
  MemPool* starPool = nullptr;
  SegmentCanvas canvas;  // the surface, starPool and DONOTLOCK, for the segments

  int32_t sinTable[360] = {};  // 215 x sine of i degrees, truncated
  int32_t cosTable[360] = {};  // sinTable shifted by 90 degrees
  int32_t centreX = 0;
  int32_t centreY = 0;
  int32_t focalLength = 0;
  int32_t flightElevation = 0;  // nothing changes either angle: the flight is along z
  int32_t flightHeading = 0;
  int32_t trailDX[kClassTableSize] = {};  // offset from a star to its trail end, per class
  int32_t trailDY[kClassTableSize] = {};
  int32_t trailDZ[kClassTableSize] = {};
  int32_t moveDX[kClassTableSize] = {};  // displacement per frame, per class
  int32_t moveDY[kClassTableSize] = {};
  int32_t moveDZ[kClassTableSize] = {};
  int32_t spawnJitter = 0;

  // The view's rotation, in radians per frame, and what is added to each rate every frame.
  double rollSpeed = 0.0;
  double yawSpeed = 0.0;
  double pitchSpeed = 0.0;
  double rollChange = 0.0;
  double yawChange = 0.0;
  double pitchChange = 0.0;
  int32_t rotationTick = 0;  // kept across set-ups
};

// Seeds the generator, creates the pool, fills the tables for the current drawing area and
// places MAX_OBJECTS stars over the whole depth range. When the records, the pool or a segment
// cannot be had, the field has no stars (starTotal 0) and holds no memory.
void SetUpStarField(StarField& field);
// Erases every star's segment, frees the records and deletes the pool with the segments in it.
void TearDownStarField(StarField& field);

// FRAMES and ZOOM as the tables use them, kept within their tool type bounds so that a field
// filled by hand cannot divide by zero.
int32_t FieldFrames(const ToolSettings& settings);
int32_t FieldZoom(const ToolSettings& settings);

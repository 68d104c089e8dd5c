// One frame of the star field: the view's rotation rates drift (ROTATE), then every star below
// starCount moves, turns, is projected and drawn as a streak in the ramp row of its depth band;
// a star that leaves the volume or the drawing area, or that is retired while drawn, is erased
// and placed anew.
#pragma once

#include <algorithm>
#include <cstdint>

#include "starfield/star_field.h"

// Draws one frame of a field between SetUpStarField and TearDownStarField.
void UpdateStarField(StarField& field);

// The depth band of a visible depth (1 to 46340): the row of rampPens, 0 far to 15 near.
// Inline: the frame update asks it for every star it draws.
inline int32_t DepthBand(int32_t z) {
  constexpr int32_t kBandDepth = 2896;  // 46340 / 16
  return std::min((kVolumeLimit - z) / kBandDepth, 15);
}

// Drifts the rotation rates for one frame: every FRAMES-th frame draws three new changes.
void UpdateRotationRates(StarField& field);

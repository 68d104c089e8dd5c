// Placing a star anew: a random direction from the viewer, a point on the spawn sphere of
// radius 215 x 215 in that direction shifted by a small positive jitter, a fresh picture state
// and a random speed class. Neither draws nor erases.
#pragma once

#include <cstdint>

#include "starfield/star_field.h"

// Places star i (i < starTotal). Leaves headX, headY and the segment as they are.
void SpawnStar(StarField& field, uint32_t i);

// The number of speed classes a new star may get: WARP, with WARP 0 taken as 1.
int32_t SpeedClassCount(const ToolSettings& settings);

// One step of the snowfall: the wind may turn, a flake may be born, and every flake whose turn
// has come moves at most one pixel down and one sideways, or sticks, retries and melts.
#pragma once

#include <cstdint>

#include "snowfall/flakes.h"

// wind is the program's own: it outlives every StopAnimation and only SnowStep changes it. It
// always holds (k - 2) * WIND for some k from 0 to 4; a positive wind pushes flakes to the left.
void SnowStep(FlakeList& list, int32_t& wind);

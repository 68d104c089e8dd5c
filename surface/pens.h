// The drawing pens: Velmora's 16 x 16 colour ramp and Frissel's snow pen, each asked of the
// colour map as a shared pen, or else the nearest palette entry other than the background.
#pragma once

#include <cstdint>

#include "surface/screen_surface.h"

struct RampColour {
  uint8_t red, green, blue;  // 0 to 15 each
};

// The 16 colours of a ramp row, from the star's head to the end of its trail.
extern const RampColour rampColours[16];

struct RampPens {
  RampColour palette[256] = {};       // the screen's palette as read at attachment
  int32_t rampPens[16][16] = {};      // row k: brightness level k + 5; column h: colour h
  uint8_t rampObtained[16][16] = {};  // 1: from ObtainBestPenA, released at the end
};

void ObtainRampPens(RampPens& pens, const ScreenSurface& surface, uint8_t contrast);
void ReleaseRampPens(RampPens& pens, const ScreenSurface& surface);

struct SnowPen {
  int16_t snowPen = -1;
  uint16_t snowPenObtained = 0;
};

void ObtainSnowPen(SnowPen& pen, const ScreenSurface& surface);
void ReleaseSnowPen(SnowPen& pen, const ScreenSurface& surface);

// Single-pixel access for the snow: a flake is drawn only over the background pen (or over
// anything when forced), taken back only where the pixel still shows the snow pen, and every
// access runs under the layer-info lock, held for a whole batch or around a single access.
#pragma once

#include <cstdint>

#include "surface/pens.h"
#include "surface/screen_surface.h"

struct GuardedPixels {
  const ScreenSurface* surface = nullptr;
  const SnowPen* pen = nullptr;
  uint16_t doNotLock = 0;  // DONOTLOCK: no lock at all
  uint8_t batchLocked = 0;
};

void LockSurface(GuardedPixels& pixels);
void UnlockSurface(GuardedPixels& pixels);
// The pen the pixel held before the snow pen was written, or -1 when nothing was written.
int32_t PlotOnBackground(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t force);
// Writes pen where the pixel shows the snow pen: 1 when it wrote, else 0.
int32_t RestorePixel(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t pen);
// 1 when the pixel shows the snow pen, else 0. Takes no lock.
int32_t IsSnowPixel(GuardedPixels& pixels, int16_t x, int16_t y);

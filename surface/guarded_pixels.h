// Single-pixel access for the snow: a flake is drawn only over the background pen (or over
// anything when forced), taken back only where the pixel still shows the snow pen, and every
// access runs under the layer-info lock, held for a whole batch or around a single access.
//
// The pixel operations are defined here, inline: the snow step runs them for every flake that
// moves, and an out-of-line call with the rastport's pens saved, set and restored around each
// write cost as much as the pixel itself. A write stores the pen straight into the pixel, which
// leaves what setting the A pen, WritePixel and setting the pens back would leave: the pixel
// in the new pen and the rastport as it was.
#pragma once

#include <cstdint>

#include "platform/graphics.h"
#include "platform/layers.h"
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

// The pieces the operations share.
namespace guarded_pixels {

// What a single access locks: nothing inside a batch or with locking off.
inline Layer_Info* SingleAccessLayer(const GuardedPixels& pixels) {
  return pixels.batchLocked || pixels.doNotLock ? nullptr : pixels.surface->layerInfo;
}

// A drawing-area point on the rastport; each sum is a 16-bit value.
struct RastPortPoint {
  int16_t x, y;

  RastPortPoint(const ScreenSurface& surface, int16_t areaX, int16_t areaY)
      : x(static_cast<int16_t>(surface.left + areaX)),
        y(static_cast<int16_t>(surface.top + areaY)) {}
};

// Writes pen at a point whose ReadPixel gave `read`; nothing where that was -1, off the bitmap.
inline void GuardedWrite(RastPort* rp, RastPortPoint point, int32_t read, uint32_t pen) {
  if (read < 0) return;
  uint8_t* pixel = PixelAddress(rp, point.x, point.y);
  *pixel = static_cast<uint8_t>(pen);
  MarkPixelChanged(rp, pixel);
}

}  // namespace guarded_pixels

// The pen the pixel held before the snow pen was written, or -1 when nothing was written.
inline int32_t PlotOnBackground(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t force) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return -1;  // no pen to draw with: the flake is blocked everywhere

  const ScreenSurface& surface = *pixels.surface;
  const guarded_pixels::RastPortPoint point(surface, x, y);
  const LayerInfoLock guard(guarded_pixels::SingleAccessLayer(pixels));
  const int32_t under = ReadPixel(surface.rastPort, point.x, point.y);
  if (!force && under != surface.backgroundPen) return -1;
  guarded_pixels::GuardedWrite(surface.rastPort, point, under, static_cast<uint32_t>(snowPen));
  return under;
}

// Writes pen where the pixel shows the snow pen: 1 when it wrote, else 0.
inline int32_t RestorePixel(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t pen) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;

  const ScreenSurface& surface = *pixels.surface;
  const guarded_pixels::RastPortPoint point(surface, x, y);
  const LayerInfoLock guard(guarded_pixels::SingleAccessLayer(pixels));
  const int32_t shown = ReadPixel(surface.rastPort, point.x, point.y);
  if (shown != snowPen) return 0;
  guarded_pixels::GuardedWrite(surface.rastPort, point, shown, pen);
  return 1;
}

// 1 when the pixel shows the snow pen, else 0. Takes no lock.
inline int32_t IsSnowPixel(GuardedPixels& pixels, int16_t x, int16_t y) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;
  const guarded_pixels::RastPortPoint point(*pixels.surface, x, y);
  return ReadPixel(pixels.surface->rastPort, point.x, point.y) == snowPen ? 1 : 0;
}

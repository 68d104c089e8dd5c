// Single snow pixels under the layer-info lock. These run for every flake move, so each is a few
// memory accesses plus, outside a batch, the lock itself.
#include "surface/guarded_pixels.h"

#include "platform/graphics.h"
#include "platform/layers.h"

namespace {

// What a single access locks: nothing inside a batch or with locking off.
Layer_Info* SingleAccessLayer(const GuardedPixels& pixels) {
  return pixels.batchLocked || pixels.doNotLock ? nullptr : pixels.surface->layerInfo;
}

struct Point {
  int16_t x, y;
};

Point RastPortPoint(const ScreenSurface& surface, int16_t x, int16_t y) {
  return {static_cast<int16_t>(surface.left + x), static_cast<int16_t>(surface.top + y)};
}

// Writes one pixel in pen and leaves the rastport's pens and draw mode as they were.
void GuardedWrite(RastPort* rp, Point point, uint32_t pen) {
  const uint32_t aPen = GetAPen(rp);
  const uint32_t bPen = GetBPen(rp);
  const uint32_t drawMode = GetDrMd(rp);
  SetABPenDrMd(rp, pen, bPen, JAM1);
  WritePixel(rp, point.x, point.y);
  SetABPenDrMd(rp, aPen, bPen, drawMode);
}

}  // namespace

void LockSurface(GuardedPixels& pixels) {
  if (pixels.batchLocked || pixels.doNotLock) return;
  LockLayerInfo(pixels.surface->layerInfo);
  pixels.batchLocked = 1;
}

void UnlockSurface(GuardedPixels& pixels) {
  if (!pixels.batchLocked) return;
  UnlockLayerInfo(pixels.surface->layerInfo);
  pixels.batchLocked = 0;
}

int32_t PlotOnBackground(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t force) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return -1;  // no pen to draw with: the flake is blocked everywhere

  const ScreenSurface& surface = *pixels.surface;
  const Point point = RastPortPoint(surface, x, y);
  const LayerInfoLock guard(SingleAccessLayer(pixels));
  const int32_t under = ReadPixel(surface.rastPort, point.x, point.y);
  if (!force && under != surface.backgroundPen) return -1;
  GuardedWrite(surface.rastPort, point, static_cast<uint32_t>(snowPen));
  return under;
}

int32_t RestorePixel(GuardedPixels& pixels, int16_t x, int16_t y, uint8_t pen) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;

  const ScreenSurface& surface = *pixels.surface;
  const Point point = RastPortPoint(surface, x, y);
  const LayerInfoLock guard(SingleAccessLayer(pixels));
  if (ReadPixel(surface.rastPort, point.x, point.y) != snowPen) return 0;
  GuardedWrite(surface.rastPort, point, pen);
  return 1;
}

int32_t IsSnowPixel(GuardedPixels& pixels, int16_t x, int16_t y) {
  const int16_t snowPen = pixels.pen->snowPen;
  if (snowPen < 0) return 0;
  const Point point = RastPortPoint(*pixels.surface, x, y);
  return ReadPixel(pixels.surface->rastPort, point.x, point.y) == snowPen ? 1 : 0;
}

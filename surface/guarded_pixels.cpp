// The batch lock of the snow's single pixels; the pixel operations themselves are inline, in
// guarded_pixels.h.
#include "surface/guarded_pixels.h"

#include "platform/layers.h"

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

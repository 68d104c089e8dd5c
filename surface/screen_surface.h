// Attaching to the Workbench screen: the drawing area below its title bar, its background pen,
// and the frame of both programs' animation hooks around their own pens and set-up.
#pragma once

#include <cstdint>

#include "platform/graphics.h"
#include "platform/intuition.h"
#include "platform/layers.h"
#include "shell/tool_settings.h"

struct ScreenSurface {
  Screen* screen = nullptr;         // the locked "Workbench" screen; null while detached
  RastPort* rastPort = nullptr;     // &screen->RastPort
  Layer_Info* layerInfo = nullptr;  // &screen->LayerInfo
  ColorMap* colorMap = nullptr;     // screen->ViewPort.ColorMap
  int32_t left = 0;                 // LeftEdge
  int32_t top = 0;                  // TopEdge + BarHeight + 1
  int32_t width = 0;                // Width
  int32_t height = 0;               // Height - BarHeight - 1
  int16_t backgroundPen = 0;
  uint8_t active = 0;
};

// Holds the layer-info lock for one pixel operation; takes nothing for a null layerInfo (locking
// switched off, or already held by a batch).
class LayerInfoLock {
 public:
  explicit LayerInfoLock(Layer_Info* layerInfo) : layerInfo_(layerInfo) {
    if (layerInfo_ != nullptr) LockLayerInfo(layerInfo_);
  }
  ~LayerInfoLock() {
    if (layerInfo_ != nullptr) UnlockLayerInfo(layerInfo_);
  }
  LayerInfoLock(const LayerInfoLock&) = delete;
  LayerInfoLock& operator=(const LayerInfoLock&) = delete;

 private:
  Layer_Info* layerInfo_;
};

// What a program does inside the frame of StartAnimation and StopAnimation.
class AnimationParts {
 public:
  virtual void ObtainPens() = 0;
  virtual void SetUpAnimation() = 0;     // the star field, or the flake pool
  virtual void TearDownAnimation() = 0;  // still draws: the screen is locked, the pens held
  virtual void ReleasePens() = 0;

 protected:
  ~AnimationParts() = default;
};

// Stops a running animation, locks the screen, takes the drawing area, settles the background
// pen, obtains the pens, sets active and runs the set-up. False, with nothing set up, when the
// screen cannot be locked.
bool StartAnimation(ScreenSurface& surface, const ToolSettings& settings, AnimationParts& parts);
// Tears the animation down, releases the pens, unlocks the screen, clears active. Nothing while
// the animation is off.
void StopAnimation(ScreenSurface& surface, AnimationParts& parts);

// Takes the rastport, layer information, colour map and drawing area (the screen below its
// title bar) from the locked screen.
void TakeDrawingArea(ScreenSurface& surface, Screen& screen);
// The pen most frequent in the drawing area's top row; ties to the lower pen.
int16_t DetectBackgroundPen(const ScreenSurface& surface);
// 2 to the depth of the screen's bitmap as a 16-bit value; 0 or less means no pens.
int16_t PenCount(const ScreenSurface& surface);
// The pens that tables indexed by pen number cover: PenCount within 0 to 256. A screen of more
// than 8 bit-planes has pens past 255, which no table, no detection and no fallback considers.
int32_t TablePenCount(const ScreenSurface& surface);

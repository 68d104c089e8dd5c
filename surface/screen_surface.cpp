// The Workbench surface: what both programs know of the screen they draw on.
//
// Attaching (StartAnimation) locks the "Workbench" screen, takes the drawing area below its title
// bar and settles the background pen; the program's AnimationParts obtain the pens (pens.cpp)
// and build the star field or flake pool inside that frame, and StopAnimation takes them down in
// reverse while the screen is still locked. The pixel operations built on the surface are
// guarded_pixels.cpp (single snow pixels) and saved_segment.cpp (star streaks). Start reading at
// StartAnimation below.
#include "surface/screen_surface.h"

namespace {

constexpr int32_t kTablePens = 256;

}  // namespace

int16_t PenCount(const ScreenSurface& surface) {
  const uint32_t depth = surface.rastPort->BitMap->Depth;
  // 2^16 and beyond truncate to 0 as a 16-bit value; 2^15 to a negative one.
  if (depth >= 16) return 0;
  return static_cast<int16_t>(1u << depth);
}

int32_t TablePenCount(const ScreenSurface& surface) {
  const int32_t count = PenCount(surface);
  if (count <= 0) return 0;
  return count < kTablePens ? count : kTablePens;
}

int16_t DetectBackgroundPen(const ScreenSurface& surface) {
  const int32_t penCount = TablePenCount(surface);
  if (penCount <= 1) return 0;

  uint16_t counters[kTablePens] = {};
  const auto row = static_cast<int16_t>(surface.top);
  for (int32_t x = 0; x < surface.width; ++x) {
    const int32_t pen = ReadPixel(surface.rastPort, static_cast<int16_t>(surface.left + x), row);
    // A result without a counter (off the bitmap, or a pen past the table) is not counted.
    if (pen >= 0 && pen < penCount) ++counters[pen];
  }

  int16_t best = 0;
  uint16_t bestCount = counters[0];
  for (int32_t pen = 1; pen < penCount; ++pen) {
    if (counters[pen] > bestCount) {
      best = static_cast<int16_t>(pen);
      bestCount = counters[pen];
    }
  }
  return best;
}

void TakeDrawingArea(ScreenSurface& surface, Screen& screen) {
  surface.rastPort = &screen.RastPort;
  surface.layerInfo = &screen.LayerInfo;
  surface.colorMap = screen.ViewPort.ColorMap;
  surface.left = screen.LeftEdge;
  surface.top = screen.TopEdge + screen.BarHeight + 1;
  surface.width = screen.Width;
  surface.height = screen.Height - screen.BarHeight - 1;
}

bool StartAnimation(ScreenSurface& surface, const ToolSettings& settings, AnimationParts& parts) {
  if (surface.active) StopAnimation(surface, parts);

  surface.screen = LockPubScreen("Workbench");
  if (surface.screen == nullptr) return false;

  TakeDrawingArea(surface, *surface.screen);
  surface.backgroundPen = settings.BG_COLOR;
  if (surface.backgroundPen < 0) surface.backgroundPen = DetectBackgroundPen(surface);

  parts.ObtainPens();
  surface.active = 1;
  parts.SetUpAnimation();
  return surface.active != 0;
}

void StopAnimation(ScreenSurface& surface, AnimationParts& parts) {
  if (!surface.active) return;
  parts.TearDownAnimation();
  parts.ReleasePens();
  UnlockPubScreen(nullptr, surface.screen);
  surface.active = 0;
  surface.screen = nullptr;
}

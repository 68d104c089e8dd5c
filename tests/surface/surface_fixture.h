// A private machine with the Workbench screen attached, for the surface tests. The small screen
// is 16 x 16 pixels below a title bar of rows 0 to 10, so a test can check every pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/test_machine.h"
#include "shell/tool_settings.h"
#include "surface/screen_surface.h"

inline constexpr host::ScreenConfig kSmallScreen = {16, 27, 8, 10, true};
inline constexpr int kAreaSize = 16;
inline constexpr int kAreaTop = 11;

// Hooks that do nothing: the surface alone.
class NoParts : public AnimationParts {
 public:
  void ObtainPens() override {}
  void SetUpAnimation() override {}
  void TearDownAnimation() override {}
  void ReleasePens() override {}
};

class AttachedScreen {
 public:
  explicit AttachedScreen(const host::ScreenConfig& config) : machine(config) {
    machine.OpenLibraries();
  }
  ~AttachedScreen() { StopAnimation(surface, parts); }

  // Attaches with the background pen given (BG_COLOR 0 or more) or detected (negative).
  void Attach(int8_t bgColor) {
    settings.BG_COLOR = bgColor;
    ASSERT_TRUE(StartAnimation(surface, settings, parts));
  }
  // A pixel in drawing-area coordinates.
  uint8_t AreaPixel(int x, int y) {
    return machine.LivePixel(static_cast<int>(surface.left) + x, static_cast<int>(surface.top) + y);
  }

  host::TestMachine machine;
  ToolSettings settings;
  ScreenSurface surface;
  NoParts parts;
};

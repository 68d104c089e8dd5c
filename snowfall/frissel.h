// Frissel, the program: snow falling on the Workbench backdrop, drifting in the wind, settling on
// the top edges of windows and icons and on itself, and melting after a while.
//
// One Frissel object holds all of the program's state beside the shell's: the attached screen,
// the snow pen, the guarded pixel access, the flakes, the wind and the random draws. It supplies
// the shell's hooks (Program) and the steps inside StartAnimation and StopAnimation
// (AnimationParts). Start reading at frissel_main.cpp, then SnowStep in snow_step.h.
#pragma once

#include <cstdint>

#include "shell/lifecycle.h"
#include "shell/program.h"
#include "shell/random.h"
#include "snowfall/flakes.h"
#include "surface/guarded_pixels.h"
#include "surface/pens.h"
#include "surface/screen_surface.h"

struct Frissel final : Program, AnimationParts {
  explicit Frissel(Shell& programShell);
  Frissel(const Frissel&) = delete;
  Frissel& operator=(const Frissel&) = delete;

  // Program.
  bool StartAnimation() override;
  void StopAnimation() override;
  bool AnimationActive() const override { return surface.active != 0; }
  // Seeds the generator from the clock, once.
  void PrepareMainLoop() override;
  // A snow step while the animation is on, then LOOP_WAIT ticks on every pass.
  void RunPass() override;

  // AnimationParts.
  void ObtainPens() override;
  void SetUpAnimation() override;
  void TearDownAnimation() override;
  void ReleasePens() override;

  Shell& shell;
  ScreenSurface surface;
  SnowPen pen;
  GuardedPixels pixels;
  FlakeList flakes;
  int32_t wind = 0;   // outlives every animation
  RandomDraws draws;  // the program's own generator unless a test scripts it
};

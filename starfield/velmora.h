// Velmora, the program: a field of stars flying towards the viewer over the Workbench backdrop.
//
// One Velmora object holds all of the program's state beside the shell's: the attached screen,
// the colour ramp and the star field. It supplies the shell's hooks (Program), the steps inside
// StartAnimation and StopAnimation (AnimationParts) and the frame that the pacing times
// (FrameUpdate). Start reading at velmora_main.cpp, then the star field in star_field.h.
#pragma once

#include "shell/frame_pacing.h"
#include "shell/lifecycle.h"
#include "shell/program.h"
#include "starfield/star_field.h"
#include "surface/pens.h"
#include "surface/screen_surface.h"

struct Velmora final : Program, AnimationParts, FrameUpdate {
  explicit Velmora(Shell& programShell);
  Velmora(const Velmora&) = delete;
  Velmora& operator=(const Velmora&) = delete;

  // Program.
  bool StartAnimation() override;
  void StopAnimation() override;
  bool AnimationActive() const override { return surface.active != 0; }
  void PrepareMainLoop() override;
  // A paced frame while the animation is on, else a pause of 10 ticks.
  void RunPass() override;

  // AnimationParts.
  void ObtainPens() override;
  void SetUpAnimation() override;
  void TearDownAnimation() override;
  void ReleasePens() override;

  // FrameUpdate.
  void UpdateFrame() override;

  Shell& shell;
  ScreenSurface surface;
  RampPens pens;
  StarField field;
};

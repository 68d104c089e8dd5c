// The Velmora program object: the surface's StartAnimation and StopAnimation frame around the
// colour ramp and the star field, and a main-loop pass that draws one paced frame.
#include "starfield/velmora.h"

#include "platform/dos.h"
#include "starfield/frame_update.h"

namespace {

// Ticks waited per pass while the animation is off, so the broker's port is still looked at.
constexpr int32_t kIdleTicks = 10;

}  // namespace

Velmora::Velmora(Shell& programShell) : shell(programShell) {
  field.settings = &shell.settings;
  field.surface = &surface;
  field.pens = &pens;
  field.starCount = &shell.pacing.starCount;
}

bool Velmora::StartAnimation() {
  return ::StartAnimation(surface, shell.settings, *this);
}

void Velmora::StopAnimation() {
  ::StopAnimation(surface, *this);
}

void Velmora::PrepareMainLoop() {
  PrepareFramePacing(shell.pacing, shell.settings);
}

void Velmora::RunPass() {
  if (surface.active) {
    RunPacedFrame(shell.pacing, shell.timerRequest, shell.settings, *this);
  } else {
    Delay(kIdleTicks);
  }
}

void Velmora::ObtainPens() {
  ObtainRampPens(pens, surface, shell.settings.CONTRAST);
}

void Velmora::SetUpAnimation() {
  SetUpStarField(field);
}

void Velmora::TearDownAnimation() {
  TearDownStarField(field);
}

void Velmora::ReleasePens() {
  ReleaseRampPens(pens, surface);
}

void Velmora::UpdateFrame() {
  UpdateStarField(field);
}

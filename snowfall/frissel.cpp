// The Frissel program object: the surface's StartAnimation and StopAnimation frame around the
// snow pen and the flakes, and a main-loop pass that runs one snow step and waits.
#include "snowfall/frissel.h"

#include "platform/dos.h"
#include "snowfall/snow_step.h"

Frissel::Frissel(Shell& programShell) : shell(programShell) {
  pixels.surface = &surface;
  pixels.pen = &pen;
  flakes.surface = &surface;
  flakes.settings = &shell.settings;
  flakes.draws = &draws;
  flakes.pixels = &pixels;
}

bool Frissel::StartAnimation() {
  // The settings are read by the time the broker first starts the animation.
  pixels.doNotLock = shell.settings.DONOTLOCK;
  return ::StartAnimation(surface, shell.settings, *this);
}

void Frissel::StopAnimation() {
  ::StopAnimation(surface, *this);
}

void Frissel::PrepareMainLoop() {
  draws.SeedFromCalendarTime();
}

void Frissel::RunPass() {
  if (surface.active) SnowStep(flakes, wind);
  Delay(shell.settings.LOOP_WAIT);
}

void Frissel::ObtainPens() {
  ObtainSnowPen(pen, surface);
}

void Frissel::SetUpAnimation() {
  CreateFlakePool(flakes);
}

void Frissel::TearDownAnimation() {
  ClearFlakes(flakes);
}

void Frissel::ReleasePens() {
  ReleaseSnowPen(pen, surface);
}

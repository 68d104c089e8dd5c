// The snow step. Wind and spawning come first and touch no pixel; then one layer-info lock is
// held for the walk over every flake, newest first. Start reading at SnowStep.
#include "snowfall/snow_step.h"

namespace {

constexpr int32_t kWindChance = 500;
constexpr int32_t kWindSteps = 5;
constexpr int32_t kFlutterBase = 100;

// With a divisor of 0 only 0 counts as a multiple, so such a stuck flake never retries.
bool IsMultiple(int32_t value, int32_t divisor) {
  return divisor == 0 ? value == 0 : value % divisor == 0;
}

// Each rule takes exactly one random number.
int32_t SidewaysStep(const Flake& flake, int32_t wind, int32_t r) {
  if (flake.drift != 0) return (r & 1) ? flake.drift : 0;
  if (wind == 0) return r % 3 - 1;
  const int32_t w = wind < 0 ? -wind : wind;
  const int32_t against = wind < 0 ? 1 : -1;
  return r % w < w - 1 ? against : 0;
}

int32_t Plot(FlakeList& list, int32_t x, int32_t y) {
  return PlotOnBackground(*list.pixels, static_cast<int16_t>(x), static_cast<int16_t>(y),
                          list.settings->FORCE != 0 ? 1 : 0);
}

void GiveBackPixel(FlakeList& list, const Flake& flake) {
  RestorePixel(*list.pixels, static_cast<int16_t>(flake.x), static_cast<int16_t>(flake.y),
               flake.underPen);
}

// The flake has been plotted at (nx, ny), which showed pen p: it now lives there.
void Settle(FlakeList& list, Flake& flake, int32_t nx, int32_t ny, int32_t p) {
  if (flake.drawn && nx == flake.x && ny == flake.y) {
    // Its own pixel: giving the old pixel back would erase the flake just drawn. The pen it
    // covers changes only when something painted over the flake meanwhile.
    if (p != list.pixels->pen->snowPen) flake.underPen = static_cast<uint8_t>(p);
  } else {
    if (flake.drawn) GiveBackPixel(list, flake);
    flake.underPen = static_cast<uint8_t>(p);
  }
  flake.x = nx;
  flake.y = ny;
  flake.stuckCount = 0;
  flake.drawn = 1;
}

void MoveFlake(FlakeList& list, Flake* flake, int32_t wind) {
  const ToolSettings& settings = *list.settings;
  const int32_t s = flake->stuckCount;

  if (!IsMultiple(s, settings.CHECK_STICK)) {
    flake->stuckCount = s + 1;
    return;
  }

  const int32_t v = list.draws->Draw() % (settings.V_FLUTTER + kFlutterBase);
  const bool flutters = v >= kFlutterBase && s == 0;
  const int32_t ty = flutters ? flake->y : flake->y + 1;
  const int32_t dx = SidewaysStep(*flake, wind, list.draws->Draw());
  const int32_t tx = flake->x + dx;

  if (ty >= list.surface->height || tx < 0 || tx >= list.surface->width) {
    if (flake->drawn) GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
    return;
  }

  int32_t p = Plot(list, tx, ty);
  if (p != -1) {
    Settle(list, *flake, tx, ty, p);
    flake->drift = dx;
    return;
  }
  if (flutters) return;

  flake->drift = 0;
  p = Plot(list, flake->x, ty);
  if (p != -1) {
    Settle(list, *flake, flake->x, ty, p);
    return;
  }

  if (!flake->drawn) {
    RemoveFlake(list, flake);
    return;
  }
  if (!settings.REMEMBER &&
      !IsSnowPixel(*list.pixels, static_cast<int16_t>(flake->x), static_cast<int16_t>(flake->y))) {
    // Something was drawn over the flake: its pixel is no longer ours to give back.
    RemoveFlake(list, flake);
    return;
  }
  flake->stuckCount = s + 1;
  if (s > settings.MAX_STICK) {
    GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
  }
}

}  // namespace

void SnowStep(FlakeList& list, int32_t& wind) {
  const ToolSettings& settings = *list.settings;
  RandomDraws& draws = *list.draws;

  if (draws.Draw() % kWindChance == 0) {
    wind = (draws.Draw() % kWindSteps - 2) * static_cast<int32_t>(settings.WIND);
  }
  if (draws.Draw() % settings.FEW_FLAKES == 0) SpawnFlake(list);

  LockSurface(*list.pixels);
  for (Flake* flake = list.flakes; flake != nullptr;) {
    Flake* next = flake->next;  // the flake may be removed
    const uint8_t t = flake->tick;
    flake->tick = static_cast<uint8_t>(t + 1);
    if (t > flake->plane) {
      flake->tick = 0;
      MoveFlake(list, flake, wind);
    }
    flake = next;
  }
  UnlockSurface(*list.pixels);
}

// The snow step. Wind and spawning come first and touch no pixel; then one layer-info lock is
// held for the walk over every flake, newest first. Start reading at SnowStep.
//
// The walk waits on memory. The flake records lie wherever the pool had room, so the list leads
// from one to the next through memory the processor cannot guess, one fetch at a time, and
// after the main loop's pause little of it is still in the cache. So the walk leaves each flake
// a hint, the flake kHintLead places further on, and the next step asks for the hinted flake's
// memory while it is still that far away: several flakes are fetched at once. The pixels a
// flake's turn reads are asked for one flake ahead.
#include "snowfall/snow_step.h"

#include "surface/prefetch.h"

namespace {

constexpr int kHintLead = 8;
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

// One turn of the flake; false when it has left the list.
bool MoveFlake(FlakeList& list, Flake* flake, int32_t wind) {
  const ToolSettings& settings = *list.settings;
  const int32_t s = flake->stuckCount;

  if (!IsMultiple(s, settings.CHECK_STICK)) {
    flake->stuckCount = s + 1;
    return true;
  }

  const int32_t v = list.draws->Draw() % (settings.V_FLUTTER + kFlutterBase);
  const bool flutters = v >= kFlutterBase && s == 0;
  const int32_t ty = flutters ? flake->y : flake->y + 1;
  const int32_t dx = SidewaysStep(*flake, wind, list.draws->Draw());
  const int32_t tx = flake->x + dx;

  if (ty >= list.surface->height || tx < 0 || tx >= list.surface->width) {
    if (flake->drawn) GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
    return false;
  }

  int32_t p = Plot(list, tx, ty);
  if (p != -1) {
    Settle(list, *flake, tx, ty, p);
    flake->drift = dx;
    return true;
  }
  if (flutters) return true;

  flake->drift = 0;
  p = Plot(list, flake->x, ty);
  if (p != -1) {
    Settle(list, *flake, flake->x, ty, p);
    return true;
  }

  if (!flake->drawn) {
    RemoveFlake(list, flake);
    return false;
  }
  if (!settings.REMEMBER &&
      !IsSnowPixel(*list.pixels, static_cast<int16_t>(flake->x), static_cast<int16_t>(flake->y))) {
    // Something was drawn over the flake: its pixel is no longer ours to give back.
    RemoveFlake(list, flake);
    return false;
  }
  flake->stuckCount = s + 1;
  if (s > settings.MAX_STICK) {
    GiveBackPixel(list, *flake);
    RemoveFlake(list, flake);
    return false;
  }
  return true;
}

// Gives each flake that stays in the list, once kHintLead more have stayed, the last of them as
// its hint. Only flakes still in the list are written.
class HintRing {
 public:
  void Stayed(Flake* flake) {
    Flake*& oldest = recent_[next_];
    if (oldest != nullptr) oldest->ahead = flake;
    oldest = flake;
    next_ = (next_ + 1) % kHintLead;
  }
  // The last flakes have nothing that far ahead.
  ~HintRing() {
    for (Flake* flake : recent_) {
      if (flake != nullptr) flake->ahead = nullptr;
    }
  }

 private:
  Flake* recent_[kHintLead] = {};
  int next_ = 0;
};

// Asks for the pixels that the flake's turn in this step reads: its own and the row below.
// Always inlined, like Prefetch, so that GCC keeps it.
[[gnu::always_inline]] inline void PrefetchTurn(const FlakeList& list, const Flake& flake) {
  if (flake.tick <= flake.plane) return;  // not its turn
  const ScreenSurface& surface = *list.surface;
  const auto x = static_cast<int16_t>(surface.left + flake.x);
  const auto y = static_cast<int16_t>(surface.top + flake.y);
  PrefetchPixel(surface.rastPort, x, y);
  PrefetchPixel(surface.rastPort, x, static_cast<int16_t>(y + 1));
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
  {
    HintRing hints;
    for (Flake* flake = list.flakes; flake != nullptr;) {
      Prefetch(flake->ahead);
      Flake* next = flake->next;  // the flake may be removed
      if (next != nullptr) PrefetchTurn(list, *next);
      const uint8_t t = flake->tick;
      flake->tick = static_cast<uint8_t>(t + 1);
      bool stays = true;
      if (t > flake->plane) {
        flake->tick = 0;
        stays = MoveFlake(list, flake, wind);
      }
      if (stays) hints.Stayed(flake);
      flake = next;
    }
  }
  UnlockSurface(*list.pixels);
}

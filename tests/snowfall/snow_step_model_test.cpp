// SnowStep against the snow step it was tuned from (tests/support/baseline_walks.h): the same
// steps run once through each on a fresh machine, with the same draws, tool types and screen
// changes, and after every step the screen, the flakes in list order, the wind, the lock counts
// and the rastport's pens must be alike. The scripts vary every knob of the step (WIND, FORCE,
// REMEMBER, CHECK_STICK, MAX_STICK, PLANES, FEW_FLAKES, V_FLUTTER, MAX_OBJECTS, DONOTLOCK), let
// snow pile up on windows, and paint over flakes between steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/exec.h"
#include "platform/graphics.h"
#include "platform/host/test_machine.h"
#include "platform/intuition.h"
#include "snowfall/flakes.h"
#include "snowfall/snow_step.h"
#include "tests/support/baseline_walks.h"
#include "tests/support/fixed_draws.h"
#include "tests/support/same_runs.h"

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
constexpr int kBarHeight = 10;
constexpr int kSteps = 300;
constexpr uint8_t kSnowPen = 9;
constexpr uint8_t kWindowPen = 3;

using StepFunction = void (*)(FlakeList&, int32_t&);

std::vector<int64_t> Snapshot(host::TestMachine& machine, const ScreenSurface& surface,
                              const FlakeList& list, int32_t wind) {
  std::vector<int64_t> state;
  const BitMap& bitmap = *surface.rastPort->BitMap;
  state.insert(state.end(), bitmap.Pixels, bitmap.Pixels + bitmap.BytesPerRow * bitmap.Rows);
  for (const Flake* f = list.flakes; f != nullptr; f = f->next) {
    state.insert(state.end(),
                 {f->x, f->y, f->stuckCount, f->drift, f->drawn, f->underPen, f->plane, f->tick});
  }
  const host::MachineHeader& header = machine.header();
  RastPort* rp = surface.rastPort;
  state.insert(state.end(),
               {list.flakeCount, wind, header.counters.layerLocks.load(),
                header.counters.layerUnlocks.load(), GetAPen(rp), GetBPen(rp), GetDrMd(rp)});
  return state;
}

RunSnapshots RunSteps(StepFunction step, unsigned seed) {
  host::TestMachine machine({kWidth, kHeight + kBarHeight + 1, 8, kBarHeight, true});
  machine.OpenLibraries();
  ScreenSurface surface;
  surface.screen = LockPubScreen("Workbench");
  TakeDrawingArea(surface, *surface.screen);
  surface.backgroundPen = 0;
  surface.active = 1;
  SetABPenDrMd(surface.rastPort, 5, 6, JAM2);

  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 5; ++i) {  // windows for the snow to settle on
    machine.Fill(pick(0, kWidth - 10), surface.top + pick(5, kHeight - 3), pick(3, 20), pick(1, 6),
                 kWindowPen);
  }
  ToolSettings settings;
  settings.WIND = static_cast<uint8_t>(pick(0, 2) == 0 ? 0 : pick(1, 4));
  settings.FORCE = static_cast<uint16_t>(pick(0, 4) == 0);
  settings.REMEMBER = static_cast<uint16_t>(pick(0, 1));
  settings.CHECK_STICK = static_cast<uint8_t>(pick(0, 10));
  settings.MAX_STICK = static_cast<int16_t>(pick(0, 30));
  settings.PLANES = static_cast<uint8_t>(pick(1, 4));
  settings.FEW_FLAKES = pick(1, 3);
  settings.V_FLUTTER = static_cast<uint8_t>(pick(0, 100));
  settings.MAX_OBJECTS = pick(20, 400);
  settings.DONOTLOCK = static_cast<uint16_t>(pick(0, 1));

  SnowPen pen;
  pen.snowPen = kSnowPen;
  GuardedPixels pixels;
  pixels.surface = &surface;
  pixels.pen = &pen;
  pixels.doNotLock = settings.DONOTLOCK;
  FixedDraws fixed{seed * 2654435761u + 7};
  RandomDraws draws = fixed.Source();
  FlakeList list;
  list.surface = &surface;
  list.settings = &settings;
  list.draws = &draws;
  list.pixels = &pixels;
  CreateFlakePool(list);

  int32_t wind = 0;
  RunSnapshots states;
  for (int i = 0; i < kSteps; ++i) {
    if (pick(0, 2) == 0) {  // a window drawn over a point, maybe over a flake
      machine.Cover(pick(0, kWidth - 1), surface.top + pick(0, kHeight - 1),
                    static_cast<uint8_t>(pick(0, 1) * kWindowPen));
    }
    if (list.flakeCount > 0 && pick(0, 1) == 0) {  // over a flake, or the backdrop given back
      const Flake* flake = list.flakes;
      for (int k = pick(0, static_cast<int>(list.flakeCount) - 1); k > 0; --k) flake = flake->next;
      machine.Cover(flake->x, surface.top + flake->y,
                    static_cast<uint8_t>(pick(0, 1) * kWindowPen));
    }
    step(list, wind);
    states.push_back(Snapshot(machine, surface, list, wind));
  }
  ClearFlakes(list);
  states.push_back(Snapshot(machine, surface, list, wind));
  UnlockPubScreen(nullptr, surface.screen);
  return states;
}

TEST(SnowStepModelTest, TheTunedStepDoesWhatThePlainStepDid) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto expected = RunSteps(&baseline::SnowStep, seed);
    ExpectSameRuns(RunSteps(&SnowStep, seed), expected);
  }
}

}  // namespace

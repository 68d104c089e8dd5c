// UpdateStarField against the frame update it was tuned from (tests/support/baseline_walks.h):
// Velmora runs the same frames once through each on a fresh machine, with the same draws, tool
// types and screen changes, and after every frame the screen, every star record and segment, the
// saved pens and the draws taken must be alike. The scripts vary ROTATE, DONOTLOCK, WARP, ZOOM
// and FRAMES, grow and shrink starCount between frames and move windows over the stars.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "starfield/frame_update.h"
#include "starfield/velmora.h"
#include "tests/support/baseline_walks.h"
#include "tests/support/fixed_draws.h"
#include "tests/support/same_runs.h"

namespace {

constexpr int kFrames = 80;
constexpr int32_t kStars = 400;
constexpr uint8_t kWindowPen = 3;

using FrameFunction = void (*)(StarField&);

std::vector<int64_t> Snapshot(const Velmora& velmora, const FixedDraws& draws) {
  std::vector<int64_t> state =
      baseline::StarFieldState(velmora.field, *velmora.surface.rastPort->BitMap);
  state.insert(state.end(), {draws.state, velmora.field.drawnLimit});
  return state;
}

RunSnapshots RunFrames(FrameFunction frame, unsigned seed) {
  host::TestMachine machine({320, 211, 8, 10, true});
  machine.OpenLibraries();
  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 6; ++i) {
    machine.Fill(pick(0, 300), pick(11, 200), pick(10, 120), pick(10, 80), kWindowPen);
  }
  Shell shell(kVelmoraIdentity);
  shell.settings.MAX_OBJECTS = kStars;
  shell.settings.ROTATE = static_cast<uint16_t>(pick(0, 1));
  shell.settings.DONOTLOCK = static_cast<uint16_t>(pick(0, 1));
  shell.settings.WARP = static_cast<uint8_t>(pick(1, 8));
  shell.settings.ZOOM = static_cast<uint8_t>(pick(0, 3) == 0 ? pick(1, 89) : 30);
  shell.settings.FRAMES = static_cast<uint8_t>(pick(0, 1) == 0 ? pick(1, 200) : 20);
  shell.pacing.starCount = kStars;
  FixedDraws draws{seed * 2654435761u + 1};
  Velmora velmora(shell);
  velmora.field.draws = draws.Source();
  EXPECT_TRUE(velmora.StartAnimation());

  RunSnapshots states;
  for (int i = 0; i < kFrames; ++i) {
    if (pick(0, 9) == 0) shell.pacing.starCount = pick(0, kStars + 50);
    if (pick(0, 3) == 0) {
      machine.Cover(pick(0, 319), pick(11, 210), static_cast<uint8_t>(pick(0, 1) * kWindowPen));
    }
    frame(velmora.field);
    states.push_back(Snapshot(velmora, draws));
  }
  velmora.StopAnimation();
  states.push_back({machine.LiveEqualsReference() ? 1 : 0});
  return states;
}

TEST(FrameUpdateModelTest, TheTunedFrameDoesWhatThePlainFrameDid) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto expected = RunFrames(&baseline::UpdateStarField, seed);
    ExpectSameRuns(RunFrames(&UpdateStarField, seed), expected);
  }
}

}  // namespace

// The snow step: turns, the wind, the sideways rules, flutter, leaving, falling, sticking,
// melting, covered flakes, FORCE, and the batch lock.
#include <string>
#include <vector>

#include "tests/snowfall/snow_fixture.h"

namespace {

using SnowStepTest = SnowFixture;

// Each draw goes in as its own braced list, because the cases hold theirs in a vector; the order
// is kept.
void AddDraws(ScriptedDraws& script, const std::vector<int32_t>& draws) {
  for (int32_t draw : draws) script.Add({draw});
}

// The flake moves when the step number is a multiple of plane + 2: plane 1 at steps 3, 6 and 9,
// plane 15 at 17, 34 and 51. The plane is the draw modulo PLANES, plus 1, so with PLANES 15 a draw
// of 14 gives 15 and a draw of 15 wraps to 1.
TEST_F(SnowStepTest, AFlakeTakesATurnEveryPlanePlusTwoSteps) {
  struct Case {
    uint8_t planes;
    int32_t planeDraw;
    int plane;
  };
  const Case cases[] = {{1, 0, 1}, {15, 14, 15}, {15, 15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("PLANES " + std::to_string(c.planes) + ", plane " + std::to_string(c.plane));
    ClearFlakes(list);
    CreateFlakePool(list);
    settings.PLANES = c.planes;
    // The leading 1 is no multiple of 500, so the wind stays and takes no second draw; the 0 after
    // it lets a flake spawn, and the last draw picks the plane.
    script.Add({1, 0, 5, c.planeDraw});  // the step that adds the flake counts as its first
    SnowStep(list, wind);
    ASSERT_EQ(list.flakeCount, 1u);
    const Flake* flake = list.flakes;
    ASSERT_EQ(flake->plane, c.plane);
    const int period = c.plane + 2;
    for (int step = 2; step <= 3 * period; ++step) {
      if (step % period == 0) {
        // Draws are scripted only for the steps on which the flake has its turn; between turns it
        // needs none.
        Step({kFall, kStraight});
      } else {
        Step();
      }
      ASSERT_EQ(flake->y, step / period) << "after step " << step;
    }
  }
}

// The new wind is WIND * (second draw % 5 - 2): 255 with draw 4 gives 510, with draw 0 gives -510.
// It replaces the old wind instead of adding to it, as 510 followed by draw 7 (remainder 2) shows
// by ending at 0.
TEST_F(SnowStepTest, WindChangesOnlyOnADrawThatIsAMultipleOf500) {
  struct Case {
    uint8_t unit;
    int32_t before;
    std::vector<int32_t> draws;
    int32_t after;
  };
  const Case cases[] = {
      {255, 0, {500, 4}, 510}, {255, 0, {1000, 0}, -510}, {255, 255, {499}, 255},
      {255, 510, {0, 7}, 0},   {3, 0, {0, 1}, -3},        {0, 0, {0, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("WIND " + std::to_string(c.unit) + ", first draw " + std::to_string(c.draws[0]));
    settings.WIND = c.unit;
    wind = c.before;
    AddDraws(script, c.draws);
    script.Add({1});  // no spawn
    SnowStep(list, wind);
    EXPECT_EQ(wind, c.after);
    // With 499 the second wind draw must not be taken, or the spawn draw would be used up in its
    // place and the script would run out of step.
    EXPECT_EQ(script.remaining(), 0u);
  }
}

// A drift comes first: an odd draw keeps going that way, an even one stops it. Without drift or
// wind the step is draw % 3 - 1, so 5 gives 1. Otherwise the flake steps against the sign of the
// wind, except when the draw's remainder by the wind's size is the largest possible: for 510 both
// 509 and 1019 leave 509 and give no step. A wind of 1 or -1 therefore never moves a flake
// sideways.
TEST_F(SnowStepTest, SidewaysStepFollowsTheFirstRuleThatApplies) {
  struct Case {
    const char* name;
    int32_t drift;
    int32_t wind;
    int32_t draw;
    int32_t dx;
  };
  const Case cases[] = {
      {"drift right, odd draw", 1, 0, 1, 1},
      {"drift right, even draw", 1, 0, 2, 0},
      {"drift left wins over the wind", -1, 510, 3, -1},
      {"drift left, even draw", -1, -510, 4, 0},
      {"no wind, draw 0", 0, 0, 0, -1},
      {"no wind, draw 1", 0, 0, 1, 0},
      {"no wind, draw 5", 0, 0, 5, 1},
      {"wind 1", 0, 1, 0, 0},
      {"wind -1", 0, -1, 7, 0},
      {"wind 510, draw 0", 0, 510, 0, -1},
      {"wind 510, draw 508", 0, 510, 508, -1},
      {"wind 510, draw 509", 0, 510, 509, 0},
      {"wind 510, draw 1019", 0, 510, 1019, 0},
      {"wind -510, draw 0", 0, -510, 0, 1},
      {"wind 2, draw 1", 0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFlakes(list);
    CreateFlakePool(list);
    wind = c.wind;
    Flake* flake = Place(5, 3, true, c.drift);
    Step({kFall, c.draw});
    EXPECT_EQ(flake->x, 5 + c.dx);
    EXPECT_EQ(flake->y, 4);
    // The step just taken becomes the drift for the next turn, so an even draw that stops a
    // drifting flake also clears its drift.
    EXPECT_EQ(flake->drift, c.dx);
    EXPECT_EQ(At(5 + c.dx, 4), kSnowPen);
    EXPECT_EQ(At(5, 3), kBackgroundPen);
  }
}

// A flake that is not stuck flutters when the draw is at least 100 and below 100 + V_FLUTTER: with
// 100 that is 100 to 199, with 0 no draw qualifies. The sideways step is taken either way, so x is
// 4 in each case and only the row differs.
TEST_F(SnowStepTest, FlutterKeepsAFreeFlakeInItsRow) {
  struct Case {
    uint8_t vFlutter;
    int32_t stuckCount;
    int32_t draw;
    bool flutters;
  };
  const Case cases[] = {
      {0, 0, 100, false},  {0, 0, 99, false},    {100, 0, 100, true},  {100, 0, 199, true},
      {100, 0, 99, false}, {100, 0, 200, false}, {100, 5, 150, false},  // a retry always falls
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("V_FLUTTER " + std::to_string(c.vFlutter) + ", draw " + std::to_string(c.draw) +
                 ", stuck " + std::to_string(c.stuckCount));
    ClearFlakes(list);
    CreateFlakePool(list);
    settings.V_FLUTTER = c.vFlutter;
    Flake* flake = Place(5, 3, true, 0, c.stuckCount);
    Step({c.draw, kLeft});
    EXPECT_EQ(flake->x, 4);
    EXPECT_EQ(flake->y, c.flutters ? 3 : 4);
    EXPECT_EQ(flake->stuckCount, 0);
  }
}

TEST_F(SnowStepTest, ADrawnFlakeFlutteringInPlaceStaysAsItIs) {
  Flake* flake = Place(5, 3, true, 1);
  Step({kFlutter, 2});  // drift 1 and an even draw: no sideways step
  EXPECT_EQ(flake->x, 5);
  EXPECT_EQ(flake->y, 3);
  EXPECT_EQ(flake->stuckCount, 0);
  // No move happened, so the drift survives, unlike in a fall with the same even draw, which sets
  // it to 0.
  EXPECT_EQ(flake->drift, 1);
  EXPECT_EQ(At(5, 3), kSnowPen);
}

// With FORCE a taken pixel does not block, so a flake can be plotted onto the pixel it already
// holds. Its own snow pen must then not be saved as the pen underneath, or the backdrop would be
// lost.
TEST_F(SnowStepTest, AFlutterOnItsOwnPixelWithForceKeepsTheFlakeAndWhatItCovers) {
  settings.FORCE = 1;
  Flake* flake = Place(5, 3, true, 1);
  Step({kFlutter, 2});
  EXPECT_EQ(At(5, 3), kSnowPen) << "the flake must not erase itself";
  EXPECT_EQ(flake->underPen, kBackgroundPen);

  Cover(5, 3, kWindowPen);  // a window moved over the flake
  // Fluttering in place again has to pick up the window's pen from the screen; the background pen
  // saved earlier is out of date by now.
  Turn({kFlutter, kStraight});
  EXPECT_EQ(At(5, 3), kSnowPen);
  EXPECT_EQ(flake->underPen, kWindowPen);

  Turn({kFall, kStraight});
  EXPECT_EQ(flake->y, 4);
  EXPECT_EQ(At(5, 3), kWindowPen) << "the window's pixel is given back, not the backdrop";
}

// The area spans columns 0 to 9 and rows 0 to 9 here, and a step past the bottom or either side
// ends the flake. A drawn flake has to restore its pixel, while a new one that was never drawn has
// none to restore.
TEST_F(SnowStepTest, AFlakeLeavingTheAreaIsGivenBackAndRemoved) {
  struct Case {
    const char* name;
    int x;
    int y;
    bool drawn;
    int32_t draw;
  };
  const Case cases[] = {
      {"bottom row, falling", 5, 9, true, kStraight},
      {"column 0 stepping left over a free pixel", 0, 3, true, kLeft},
      {"last column stepping right", 9, 3, true, kRight},
      {"a new flake in column 0 stepping left", 0, 0, false, kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFlakes(list);
    CreateFlakePool(list);
    Place(c.x, c.y, c.drawn);
    Step({kFall, c.draw});
    EXPECT_EQ(list.flakeCount, 0u);
    EXPECT_EQ(list.flakes, nullptr);
    EXPECT_TRUE(machine.LiveEqualsReference());
  }
}

// Both cases aim at the wall pixel (6, 4), one by a fresh step right and one by drifting. Column 5
// below is free, so the flake drops to (5, 4) instead of sticking, and the drift is cleared so
// that it does not push at the wall again.
TEST_F(SnowStepTest, ABlockedDiagonalFallsStraightAndForgetsItsDrift) {
  struct Case {
    int32_t drift;
    int32_t draw;
  };
  const Case cases[] = {{0, kRight}, {1, 1}};
  Wall(6, 4, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("drift " + std::to_string(c.drift));
    ClearFlakes(list);
    CreateFlakePool(list);
    Flake* flake = Place(5, 3, true, c.drift);
    Step({kFall, c.draw});
    EXPECT_EQ(flake->x, 5);
    EXPECT_EQ(flake->y, 4);
    EXPECT_EQ(flake->drift, 0);
    EXPECT_EQ(At(5, 4), kSnowPen);
    EXPECT_EQ(At(5, 3), kBackgroundPen);
  }
}

// The wall fills row 1, so neither the diagonal nor the straight fall is free. A flake not yet
// drawn is dropped in that case, where a drawn one would stick.
TEST_F(SnowStepTest, ANewFlakeUnderAWindowTopIsRemovedWithoutAPixelWritten) {
  Wall(0, 1, kWidth, 1);
  script.Add({1, 0, 4, 0});
  SnowStep(list, wind);
  // Plane draw 0 gives plane 1 and a period of 3: the spawning step was the first, this idle one
  // is the second, and the next brings the turn.
  Step();
  Step({kFall, kLeft});
  EXPECT_EQ(list.flakeCount, 0u);
  EXPECT_TRUE(machine.LiveEqualsReference());
}

// Newer goes first and finds older still at (5, 4), so it sticks although that pixel is freed
// later in the same step. With the order reversed, both flakes would have fallen.
TEST_F(SnowStepTest, NewerFlakesMoveFirstAndFindOlderOnesInPlace) {
  Flake* older = Place(5, 4, true);
  Flake* newer = Place(5, 3, true);
  Step({kFall, kStraight, kFall, kStraight});
  EXPECT_EQ(newer->y, 3);
  EXPECT_EQ(newer->stuckCount, 1);
  EXPECT_EQ(older->y, 5);
  EXPECT_EQ(At(5, 3), kSnowPen);
  EXPECT_EQ(At(5, 4), kBackgroundPen);
  EXPECT_EQ(At(5, 5), kSnowPen);
}

// A flake above a wall that blocks every retry: the stuck count at the start of the turn on which
// it went, and how many turns retried; -1 when it is still there after maxTurns.
struct Melting {
  int32_t count = -1;
  int retries = 0;
};

class StuckFlakeTest : public SnowFixture {
 protected:
  // Sets up the wall and the flake itself, so the settings must be chosen before the call. The
  // first step makes the flake stick with count 1; each later turn scripts draws only if a retry
  // is due.
  Melting RunUntilGone(int maxTurns) {
    Wall(0, 4, kWidth, 1);
    stuck = Place(5, 3, true);
    Step({kFall, kStraight});
    EXPECT_EQ(stuck->stuckCount, 1);
    Melting result;
    for (int turn = 0; turn < maxTurns; ++turn) {
      const int32_t s = stuck->stuckCount;
      // Zero is handled apart to avoid a modulo by zero. The count is at least 1 by now, so with
      // CHECK_STICK 0 no retry is ever expected.
      const bool retries = settings.CHECK_STICK == 0 ? s == 0 : s % settings.CHECK_STICK == 0;
      if (retries) {
        ++result.retries;
        Turn({kFall, kStraight});
      } else {
        Turn();
      }
      // Membership is checked before the flake is read again, since a melted flake has left the
      // list.
      if (!Contains(stuck)) {
        result.count = s;
        return result;
      }
      // A turn spent waiting and a failed retry both add one to the count.
      EXPECT_EQ(stuck->stuckCount, s + 1);
    }
    return result;
  }

  Flake* stuck = nullptr;
};

// Melting needs a failed retry with the count strictly above MAX_STICK. With 5 and 100, the retry
// at 100 still keeps the flake and the one at 105 removes it, which makes 105 / 5 = 21 retries.
TEST_F(StuckFlakeTest, MeltsAtTheFirstFailedRetryPastMaxStick) {
  struct Case {
    uint8_t checkStick;
    int16_t maxStick;
    int32_t meltCount;
    int retries;
  };
  const Case cases[] = {{5, 100, 105, 21}, {5, 0, 5, 1}, {1, 3, 4, 4}, {1, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("CHECK_STICK " + std::to_string(c.checkStick) + ", MAX_STICK " +
                 std::to_string(c.maxStick));
    ClearFlakes(list);
    CreateFlakePool(list);
    settings.CHECK_STICK = c.checkStick;
    settings.MAX_STICK = c.maxStick;
    const Melting melting = RunUntilGone(200);
    EXPECT_EQ(melting.count, c.meltCount);
    EXPECT_EQ(melting.retries, c.retries);
    EXPECT_EQ(list.flakeCount, 0u);
    EXPECT_TRUE(machine.LiveEqualsReference()) << "a melted flake gives its pixel back";
  }
}

// MAX_STICK 0 is passed at once, yet the flake stays, because the limit is looked at only on a
// retry. The count ends at 1 from the first step plus 150 turns.
TEST_F(StuckFlakeTest, CheckStickZeroNeverRetriesNorMelts) {
  settings.CHECK_STICK = 0;
  settings.MAX_STICK = 0;
  const Melting melting = RunUntilGone(150);
  EXPECT_EQ(melting.count, -1);
  EXPECT_EQ(melting.retries, 0);
  EXPECT_EQ(stuck->stuckCount, 151);
  EXPECT_EQ(At(5, 3), kSnowPen);
}

TEST_F(StuckFlakeTest, ASuccessfulRetryFreesTheFlake) {
  settings.CHECK_STICK = 1;
  Wall(0, 4, kWidth, 1);
  Flake* flake = Place(5, 3, true);
  Step({kFall, kStraight});
  ASSERT_EQ(flake->stuckCount, 1);
  // Fill works in screen rows, so the top of the drawing area is added to row 4.
  machine.Fill(0, 4 + surface.top, kWidth, 1, kBackgroundPen);  // the window moved away
  Turn({kFall, kStraight});
  EXPECT_EQ(flake->stuckCount, 0);
  EXPECT_EQ(flake->y, 4);
}

// The wall makes the fall fail in every case, and only then does a window over the flake matter.
// REMEMBER keeps a covered flake in the list but does not protect it from melting, as the last
// case shows.
TEST_F(SnowStepTest, ACoveredStuckFlakeIsForgottenUnlessRemembered) {
  struct Case {
    const char* name;
    uint16_t remember;
    int32_t stuckCount;
    bool covered;
    bool stays;
  };
  const Case cases[] = {
      {"free, covered, REMEMBER clear", 0, 0, true, false},
      {"free, covered, REMEMBER set", 1, 0, true, true},
      {"free, not covered, REMEMBER clear", 0, 0, false, true},
      {"retry past MAX_STICK, covered, REMEMBER clear", 0, 105, true, false},
      {"retry past MAX_STICK, covered, REMEMBER set: melts", 1, 105, true, false},
  };
  Wall(0, 4, kWidth, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFlakes(list);
    CreateFlakePool(list);
    settings.REMEMBER = c.remember;
    Flake* flake = Place(5, 3, true, 0, c.stuckCount);
    if (c.covered) Cover(5, 3, kWindowPen);
    Step({kFall, kStraight});
    EXPECT_EQ(list.flakeCount, c.stays ? 1u : 0u);
    if (c.stays) {
      EXPECT_EQ(flake->stuckCount, c.stuckCount + 1);
    }
    EXPECT_EQ(At(5, 3), c.covered ? kWindowPen : kSnowPen) << "a window's pixel is never written";
  }
}

TEST_F(SnowStepTest, ForcePassesOverWindowsAndGivesTheirPensBack) {
  settings.FORCE = 1;
  Wall(3, 4, 5, 2);
  Flake* flake = Place(5, 3, true);
  Step({kFall, kStraight});
  EXPECT_EQ(flake->y, 4);
  EXPECT_EQ(flake->underPen, kWindowPen);
  EXPECT_EQ(At(5, 3), kBackgroundPen);
  Turn({kFall, kStraight});
  EXPECT_EQ(flake->y, 5);
  EXPECT_EQ(At(5, 4), kWindowPen);
  EXPECT_EQ(At(5, 5), kSnowPen);

  Flake* onTop = Place(5, 4, true);  // a flake plotted over a window, then over another flake
  // Set by hand so that leaving row 4 puts back the window's pen, as if the flake had fallen
  // there.
  onTop->underPen = kWindowPen;
  flake->tick = 2;  // both take their turn in the next step
  // The newer flake moves first and lands on the older one at (5, 5), saving its snow pen; the
  // older one then falls on to row 6.
  Step({kFall, kStraight, kFall, kStraight});
  EXPECT_EQ(onTop->y, 5);
  EXPECT_EQ(onTop->underPen, kSnowPen) << "nothing blocks with FORCE, not even another flake";
  EXPECT_EQ(flake->y, 6);

  ClearFlakes(list);
  EXPECT_TRUE(machine.LiveEqualsReference());
}

// Three flakes move in the step, so a lock taken per pixel would show up as more than one.
TEST_F(SnowStepTest, OneBatchLockPerStepUnlessDoNotLock) {
  for (uint16_t doNotLock : {0, 1}) {
    SCOPED_TRACE("DONOTLOCK " + std::to_string(doNotLock));
    ClearFlakes(list);
    CreateFlakePool(list);
    // The pixel writer carries its own copy of the flag, so it is set there and not in the
    // settings.
    pixels.doNotLock = doNotLock;
    Place(1, 3, true);
    Place(5, 3, true);
    Place(8, 3, true);
    // The counters run on from case to case, so only the differences count.
    const uint32_t locks = machine.header().counters.layerLocks;
    const uint32_t unlocks = machine.header().counters.layerUnlocks;
    Step({kFall, kStraight, kFall, kStraight, kFall, kStraight});
    EXPECT_EQ(machine.header().counters.layerLocks - locks, doNotLock ? 0u : 1u);
    EXPECT_EQ(machine.header().counters.layerUnlocks - unlocks, doNotLock ? 0u : 1u);
    EXPECT_EQ(pixels.batchLocked, 0);
  }
}

}  // namespace

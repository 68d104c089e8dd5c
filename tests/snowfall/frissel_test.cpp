// The Frissel program object: its hooks around the surface's frame, and its main-loop pass.
#include "snowfall/frissel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"
#include "tests/support/scripted_draws.h"

namespace {

// Drives a whole Frissel object on a simulated machine, from StartAnimation through RunPass to
// StopAnimation. Some tests script the random draws to fix what a pass does, others let the
// object's own generator run for hundreds of passes. The outcome is read from the object's state,
// from the machine's log and by comparing the live picture with the reference picture, which holds
// the screen without snow.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kBarHeight = 10;
// The drawing area begins one row below the bar, at row 11, so the screen is made 48 + 11 = 59
// rows high.
constexpr int kTop = kBarHeight + 1;

class FrisselTest : public ::testing::Test {
 protected:
  FrisselTest()
      : machine({kWidth, kHeight + kTop, 8, kBarHeight, true}),
        shell(kFrisselIdentity),
        frissel(shell) {}

  void SetUp() override {
    machine.OpenLibraries();
    shell.settings.LOOP_WAIT = 7;
  }

  // Runs after tests that have already stopped the animation too, so a repeated stop must do no
  // harm.
  void TearDown() override { frissel.StopAnimation(); }

  void Script() { frissel.draws = script.Source(); }

  host::TestMachine machine;
  Shell shell;
  // Built on shell, so it has to be declared after it: it is then constructed later and destroyed
  // earlier.
  Frissel frissel;
  ScriptedDraws script;
};

TEST_F(FrisselTest, APassRunsASnowStepWhileOnAndWaitsLoopWaitEveryTime) {
  Script();
  ASSERT_TRUE(frissel.StartAnimation());
  ASSERT_NE(frissel.flakes.flakePool, nullptr);
  script.Add({1, 0, 5, 0});  // no new wind; a flake in column 5
  frissel.RunPass();
  EXPECT_EQ(frissel.flakes.flakeCount, 1u);
  EXPECT_EQ(script.remaining(), 0u);

  frissel.StopAnimation();
  EXPECT_EQ(frissel.flakes.flakeCount, 0u);
  EXPECT_EQ(frissel.flakes.flakePool, nullptr);
  frissel.RunPass();  // off: no draw at all
  // Two passes, one on and one off, and each waited LOOP_WAIT.
  EXPECT_EQ(machine.log().delays, (std::vector<int32_t>{7, 7}));
}

TEST_F(FrisselTest, EveryPixelASnowStepChangesIsMarkedForTheWindow) {
  ASSERT_TRUE(frissel.StartAnimation());
  size_t changed = 0;
  for (int pass = 0; pass < 200; ++pass) {
    // Marks left from an earlier pass could hide a change that this pass failed to mark.
    machine.ClearChangeMarks();
    const std::vector<uint8_t> before = machine.LiveCopy();
    frissel.RunPass();
    EXPECT_EQ(machine.UnmarkedChanges(before), 0u) << "pass " << pass;
    changed += before != machine.LiveCopy();
  }
  // Without any changed pixel the check in the loop would prove nothing.
  EXPECT_GT(changed, 0u);
}

TEST_F(FrisselTest, WindOutlivesARestart) {
  shell.settings.WIND = 255;
  Script();
  ASSERT_TRUE(frissel.StartAnimation());
  script.Add({500, 4, 1, 3, 0});  // wind 2 * 255; with FEW_FLAKES 1 every step adds a flake
  frissel.RunPass();
  ASSERT_EQ(frissel.wind, 510);
  frissel.StopAnimation();
  ASSERT_TRUE(frissel.StartAnimation());
  // A restart empties the flake list but keeps the wind.
  EXPECT_EQ(frissel.wind, 510);
  EXPECT_EQ(frissel.flakes.flakeCount, 0u);
}

TEST_F(FrisselTest, SnowRestsOnAWindowAndStopGivesEveryPixelBack) {
  machine.Fill(10, kTop + 20, 40, 10, 3);  // a window's top edge across the middle
  // A fixed seed makes the 600 passes the same in every run.
  frissel.draws.generator.Seed(1);
  ASSERT_TRUE(frissel.StartAnimation());
  const int16_t snowPen = frissel.pen.snowPen;
  ASSERT_GE(snowPen, 0);
  for (int pass = 0; pass < 600; ++pass) frissel.RunPass();

  int snowOnTheEdge = 0;
  int differing = 0;
  for (int y = kTop; y < kTop + kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (machine.LivePixel(x, y) == machine.ReferencePixel(x, y)) continue;
      ++differing;
      EXPECT_EQ(machine.LivePixel(x, y), snowPen) << x << "," << y;
      EXPECT_EQ(machine.ReferencePixel(x, y), frissel.surface.backgroundPen) << x << "," << y;
    }
  }
  for (int x = 10; x < 50; ++x) {
    // The window's top row is kTop + 20, so resting snow lies one row above it.
    if (machine.LivePixel(x, kTop + 19) == snowPen) ++snowOnTheEdge;
  }
  EXPECT_GT(differing, 0);
  EXPECT_GT(snowOnTheEdge, 0);

  const size_t releasedBefore = machine.log().releasedPens.size();
  // Only a pen that was obtained may be released, and then exactly once.
  const size_t expectedReleases = frissel.pen.snowPenObtained ? 1 : 0;
  frissel.StopAnimation();
  EXPECT_TRUE(machine.LiveEqualsReference());
  EXPECT_EQ(machine.log().releasedPens.size() - releasedBefore, expectedReleases);
}

}  // namespace

// The Velmora program object on a private machine: switching on obtains the ramp and builds the
// star field, switching off gives back both and leaves the screen as it was, and a main-loop
// pass draws a paced frame while on and pauses 10 ticks while off.
#include "starfield/velmora.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/host/test_machine.h"
#include "shell/identity.h"
#include "shell/lifecycle.h"

namespace {

class VelmoraProgram : public ::testing::Test {
 protected:
  // MAX_OBJECTS is set before any test starts the animation, because the field is sized from it at
  // that point. The check uses EXPECT because a fatal ASSERT cannot be used in a constructor.
  VelmoraProgram() {
    shell.settings.MAX_OBJECTS = 500;
    EXPECT_TRUE(CheckServices(shell));
  }
  ~VelmoraProgram() override {
    // The animation must stop before the services go, since taking the field down still draws on
    // the screen. This also runs after tests that already stopped it or never got it started, so a
    // repeated stop has to be harmless.
    velmora.StopAnimation();
    ReleaseServices(shell);
  }

  // The pens that the ramp holds as shared pens, in the order they are released.
  std::vector<uint32_t> ObtainedPens() const {
    std::vector<uint32_t> pens;
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 16; ++column) {
        // A pen held by several cells is listed once for each, because each cell's share is
        // released separately.
        if (velmora.pens.rampObtained[row][column] == 1) {
          pens.push_back(static_cast<uint32_t>(velmora.pens.rampPens[row][column]));
        }
      }
    }
    return pens;
  }

  // The order of these members matters: velmora refers to shell, so it is built after it and
  // destroyed before it.
  host::TestMachine machine;
  Shell shell{kVelmoraIdentity};
  Velmora velmora{shell};
};

TEST_F(VelmoraProgram, SwitchingOnObtainsTheRampAndBuildsTheField) {
  ASSERT_TRUE(velmora.StartAnimation());
  EXPECT_TRUE(velmora.AnimationActive());
  // One request for each of the 16 * 16 ramp cells.
  EXPECT_EQ(machine.log().penRequests.size(), 256u);
  EXPECT_EQ(velmora.field.starTotal, 500u);
  EXPECT_NE(velmora.field.starPool, nullptr);
  EXPECT_EQ(velmora.field.centreX, velmora.surface.width / 2);
  EXPECT_TRUE(machine.LiveEqualsReference());
}

TEST_F(VelmoraProgram, SwitchingOffGivesBackThePensAndTheScreen) {
  ASSERT_TRUE(velmora.StartAnimation());
  velmora.PrepareMainLoop();
  for (int pass = 0; pass < 5; ++pass) velmora.RunPass();
  ASSERT_FALSE(machine.LiveEqualsReference());
  // Taken before the stop, while the ramp still records which cells hold pens. The release log is
  // compared with it in order, duplicates included.
  const std::vector<uint32_t> obtained = ObtainedPens();

  velmora.StopAnimation();
  EXPECT_FALSE(velmora.AnimationActive());
  EXPECT_TRUE(machine.LiveEqualsReference());
  EXPECT_EQ(machine.log().releasedPens, obtained);
  EXPECT_EQ(velmora.field.stars, nullptr);
  EXPECT_EQ(velmora.field.starPool, nullptr);
}

TEST_F(VelmoraProgram, APassDrawsAPacedFrameWhileOnAndPausesWhileOff) {
  velmora.PrepareMainLoop();
  EXPECT_EQ(shell.pacing.starCount, 500);
  velmora.RunPass();
  EXPECT_EQ(machine.log().delays, std::vector<int32_t>{10});

  ASSERT_TRUE(velmora.StartAnimation());
  velmora.RunPass();
  // The log accumulates, so the same single entry shows that the drawing pass added no pause of
  // its own.
  EXPECT_EQ(machine.log().delays, std::vector<int32_t>{10});
  EXPECT_FALSE(machine.LiveEqualsReference());
}

TEST_F(VelmoraProgram, EveryPixelAFrameChangesIsMarkedForTheWindow) {
  ASSERT_TRUE(velmora.StartAnimation());
  velmora.PrepareMainLoop();
  size_t changed = 0;
  for (int pass = 0; pass < 20; ++pass) {
    // Marks are cleared before each pass, so that a mark left by an earlier one cannot hide a
    // change this pass failed to mark.
    machine.ClearChangeMarks();
    const std::vector<uint8_t> before = machine.LiveCopy();
    velmora.RunPass();
    EXPECT_EQ(machine.UnmarkedChanges(before), 0u) << "pass " << pass;
    // Adds 1 for a pass that changed the screen, so this counts passes, not pixels.
    changed += before != machine.LiveCopy();
  }
  EXPECT_GT(changed, 0u);
}

TEST_F(VelmoraProgram, RestartingTakesTheOldFieldDownFirst) {
  ASSERT_TRUE(velmora.StartAnimation());
  velmora.PrepareMainLoop();
  for (int pass = 0; pass < 3; ++pass) velmora.RunPass();
  ASSERT_FALSE(machine.LiveEqualsReference());
  const size_t obtained = ObtainedPens().size();

  ASSERT_TRUE(velmora.StartAnimation());
  // The old streaks are gone and the new field has not drawn yet, as its first streaks come with
  // the next pass.
  EXPECT_TRUE(machine.LiveEqualsReference());
  EXPECT_EQ(machine.log().releasedPens.size(), obtained);
  // Requests from both starts add up: 2 * 256 = 512, while only the first set has been released.
  EXPECT_EQ(machine.log().penRequests.size(), 512u);
  EXPECT_EQ(velmora.field.starTotal, 500u);
}

TEST_F(VelmoraProgram, NoScreenNoField) {
  machine.SetScreenOpen(false);
  EXPECT_FALSE(velmora.StartAnimation());
  EXPECT_FALSE(velmora.AnimationActive());
  EXPECT_EQ(velmora.field.stars, nullptr);
  // The missing screen must be noticed before any pen is requested, or a failed start would leave
  // pens to give back.
  EXPECT_TRUE(machine.log().penRequests.empty());
}

}  // namespace

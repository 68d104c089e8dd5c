// Velmora on a real headless desktop: streaks in the pens it obtained, only over the backdrop,
// and every way of switching it off gives the screen back exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBrokerBound = 10s;
constexpr auto kSettledBound = 10s;

// Returns a pointer into the machine's own process table, not a copy, so it must not outlive the
// machine. The result is null when no slot has the pid.
const host::ProcessSlot* SlotOf(host::Machine& machine, pid_t pid) {
  for (const host::ProcessSlot& slot : machine.header().processes) {
    if (slot.pid == pid) return &slot;
  }
  return nullptr;
}

class VelmoraOnDesktop : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so the tests can rely on a
  // running desktop.
  void SetUp() override { ASSERT_TRUE(desktop.Start({"--size", "640x480"})); }

  // Waits for the broker to become active, not for the first streak, so callers that need pixels
  // must still call WaitForDrawing. The callers treat a pid of 0 or less as a failed start.
  pid_t StartProgram(const std::string& program, const std::string& brokerName) {
    return desktop.StartUntilActive(desktop.PrepareProgram(program, {}), brokerName, kBrokerBound);
  }

  DesktopHarness desktop;
};

TEST_F(VelmoraOnDesktop, DrawsStreaksInItsOwnPensOverTheBackdropOnly) {
  const pid_t velmora = StartProgram("velmora", "Velmora");
  ASSERT_GT(velmora, 0);
  ASSERT_TRUE(desktop.WaitForDrawing()) << desktop.ProgramLog(velmora);

  const desktop::PenPicture live = desktop.Screenshot();
  const desktop::PenPicture reference = desktop.Screenshot(true);
  ASSERT_FALSE(live.pens.empty());
  ASSERT_FALSE(reference.pens.empty());
  EXPECT_TRUE(ChangesOnlyOnBackground(live, reference, 0));
  const host::ProcessSlot* slot = SlotOf(*desktop.machine(), velmora);
  ASSERT_NE(slot, nullptr);
  size_t drawn = 0;
  for (int y = 0; y < live.height; ++y) {
    for (int x = 0; x < live.width; ++x) {
      // A pixel that differs from the reference is taken as drawn by the program, and its pen must
      // be one the program holds a share of.
      if (live.At(x, y) == reference.At(x, y)) continue;
      ++drawn;
      EXPECT_GT(slot->penShares[live.At(x, y)], 0)
          << "pen " << int{live.At(x, y)} << " at (" << x << ", " << y << ")";
      // Stops at the first bad pixel, since a wrong pen could otherwise report up to 640 * 480 =
      // 307200 failures.
      if (HasFailure()) return;
    }
  }
  // Without this the test would pass on an unchanged screen, where the loop checks nothing.
  EXPECT_GT(drawn, 0u);
}

TEST_F(VelmoraOnDesktop, TheHotkeySwitchesItOffAndOnWithFreshPens) {
  const pid_t velmora = StartProgram("velmora", "Velmora");
  ASSERT_GT(velmora, 0);
  ASSERT_TRUE(desktop.WaitForDrawing());

  ASSERT_EQ(desktop.Workbench({"key", "control alt w"}).exitCode, 0);
  ASSERT_TRUE(desktop.WaitForCleanScreen());
  // The shares are polled because a clean screen does not mean the pens are back yet: the streaks
  // have to be erased while the pens are still held.
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return desktop.HeldPenShares(velmora) == 0; },
                                        kSettledBound));
  EXPECT_TRUE(desktop.ScreenshotsEqual());
  // The hotkey stops only the animation. The broker stays active, which is how the second key
  // press can still reach the program; disabling through the exchange makes it inactive.
  EXPECT_TRUE(desktop.BrokerActive("Velmora"));

  ASSERT_EQ(desktop.Workbench({"key", "control alt w"}).exitCode, 0);
  EXPECT_TRUE(desktop.WaitForDrawing());
  // The shares had fallen to zero above, so any held now were obtained by the second switch-on.
  EXPECT_GT(desktop.HeldPenShares(velmora), 0);
  EXPECT_TRUE(desktop.Running(velmora));
}

TEST_F(VelmoraOnDesktop, DisableGivesTheScreenBack) {
  const pid_t velmora = StartProgram("velmora", "Velmora");
  ASSERT_GT(velmora, 0);
  ASSERT_TRUE(desktop.WaitForDrawing());

  ASSERT_EQ(desktop.Workbench({"exchange", "disable", "Velmora"}).exitCode, 0);
  EXPECT_TRUE(desktop.WaitForCleanScreen());
  EXPECT_TRUE(desktop.ScreenshotsEqual());
  EXPECT_FALSE(desktop.BrokerActive("Velmora"));
  EXPECT_TRUE(desktop.Running(velmora));
}

// Both programs draw on the same backdrop, so each must give back its own pixels without
// disturbing the other's. The screen is compared only after both are disabled, because in between
// the one still running may have pixels on it.
TEST_F(VelmoraOnDesktop, WithFrisselBothSwitchedOffLeaveTheScreenAsDrawn) {
  const pid_t velmora = StartProgram("velmora", "Velmora");
  const pid_t frissel = StartProgram("frissel", "Frissel");
  ASSERT_GT(velmora, 0);
  ASSERT_GT(frissel, 0);
  ASSERT_TRUE(desktop.WaitForDrawing());

  ASSERT_EQ(desktop.Workbench({"exchange", "disable", "Velmora"}).exitCode, 0);
  ASSERT_EQ(desktop.Workbench({"exchange", "disable", "Frissel"}).exitCode, 0);
  EXPECT_TRUE(desktop.WaitForCleanScreen());
  EXPECT_TRUE(desktop.ScreenshotsEqual());
  EXPECT_TRUE(desktop.Running(velmora));
  EXPECT_TRUE(desktop.Running(frissel));
}

}  // namespace

// Frissel on a real headless desktop: snow settles on the windows' top edges and only on the
// backdrop, and every way of switching it off or ending it gives the screen back exactly.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/desktop_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSnowBound = 30s;
constexpr auto kSettledBound = 10s;

class FrisselOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.Start({"--size", "320x200"}));
    windows = desktop.Windows();
    ASSERT_FALSE(windows.empty());
  }

  // Starts frissel with LOOP_WAIT 1 from a folder of its own and waits for its broker.
  void StartFrissel() {
    const std::string frissel = desktop.PrepareProgram("frissel", {"LOOP_WAIT=1"});
    ASSERT_FALSE(frissel.empty());
    pid = desktop.StartUntilActive(frissel, "Frissel");
    ASSERT_GT(pid, 0);
  }

  // Snow pixels right above a visible window top row.
  int SnowOnWindowTops(const desktop::PenPicture& live, const desktop::PenPicture& reference) {
    int resting = 0;
    for (const ListedWindow& w : windows) {
      if (w.y < 1 || w.y >= reference.height) continue;
      for (int x = std::max(w.x, 0); x < std::min(w.x + w.width, reference.width); ++x) {
        const bool topVisible = reference.At(x, w.y) != 0;
        const bool backdropAbove = reference.At(x, w.y - 1) == 0;
        if (topVisible && backdropAbove && live.At(x, w.y - 1) != 0) ++resting;
      }
    }
    return resting;
  }

  // Waits until snow rests on the window tops; checks that it lies on the backdrop only.
  void WaitForSnowOnWindows() {
    desktop::PenPicture live;
    desktop::PenPicture reference;
    const bool settled = DesktopHarness::WaitUntil(
        [&] {
          live = desktop.Screenshot();
          reference = desktop.Screenshot(true);
          return !live.pens.empty() && SnowOnWindowTops(live, reference) >= 3;
        },
        kSnowBound);
    ASSERT_TRUE(settled) << "no snow on the window tops";
    EXPECT_TRUE(ChangesOnlyOnBackground(live, reference));
    int snowPen = -1;
    for (size_t i = 0; i < live.pens.size(); ++i) {
      if (live.pens[i] == reference.pens[i]) continue;
      if (snowPen < 0) snowPen = live.pens[i];
      ASSERT_EQ(live.pens[i], snowPen) << "every flake shows the one snow pen";
    }
  }

  bool ScreenGivenBack() {
    const desktop::PenPicture live = desktop.Screenshot();
    const desktop::PenPicture reference = desktop.Screenshot(true);
    return !live.pens.empty() && CountDifferences(live, reference) == 0;
  }

  void ExpectScreenGivenBack() {
    EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return ScreenGivenBack(); }, kSettledBound));
    EXPECT_TRUE(desktop.ScreenshotsEqual());
  }

  DesktopHarness desktop;
  std::vector<ListedWindow> windows;
  pid_t pid = -1;
};

TEST_F(FrisselOnDesktop, SnowRestsOnWindowsAndDisableGivesEveryPixelBack) {
  StartFrissel();
  WaitForSnowOnWindows();

  // Each window up over the snow on its top edge, and back again.
  for (const ListedWindow& w : windows) {
    const std::string id = std::to_string(w.id), x = std::to_string(w.x);
    EXPECT_EQ(desktop.Workbench({"window", "move", id, x, std::to_string(w.y - 4)}).exitCode, 0);
    EXPECT_EQ(desktop.Workbench({"window", "move", id, x, std::to_string(w.y)}).exitCode, 0);
  }
  EXPECT_TRUE(ChangesOnlyOnBackground(desktop.Screenshot(), desktop.Screenshot(true)));

  EXPECT_EQ(desktop.Workbench({"exchange", "disable", "Frissel"}).exitCode, 0);
  ExpectScreenGivenBack();
  EXPECT_TRUE(desktop.Running(pid));
}

TEST_F(FrisselOnDesktop, EndsOnCtrlCWithTheScreenGivenBack) {
  StartFrissel();
  WaitForSnowOnWindows();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(desktop.WaitForExit(pid, 10s), std::optional<int>(0));
  ExpectScreenGivenBack();
}

TEST_F(FrisselOnDesktop, EndsOnKillWithTheScreenGivenBack) {
  StartFrissel();
  WaitForSnowOnWindows();
  EXPECT_EQ(desktop.Workbench({"exchange", "kill", "Frissel"}).exitCode, 0);
  EXPECT_EQ(desktop.WaitForExit(pid, 10s), std::optional<int>(0));
  EXPECT_FALSE(desktop.HasBroker("Frissel"));
  ExpectScreenGivenBack();
}

}  // namespace

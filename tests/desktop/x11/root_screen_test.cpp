// The root's screen of `workbench run --root` as it changes under the desktop: a RandR resize
// makes the screen again at the new size with the programs started again on it, and what a
// desktop killed with SIGKILL left on the root is given back by the next run of that name.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>

#include "tests/support/root_desktop.h"

namespace {

using namespace std::chrono_literals;

// Whether the broker of that name is listed active by `workbench exchange list`.
bool ListedActive(DesktopHarness& desktop, const std::string& name) {
  const CommandResult listed = desktop.Workbench({"exchange", "list"});
  for (const std::string& line : Lines(listed.out)) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() >= 2 && fields[0] == name && fields[1] == "active") return true;
  }
  return false;
}

// The mean place of the pixels where live differs from the reference, over a few looks.
bool DrawnCentre(DesktopHarness& desktop, double* x, double* y) {
  double sumX = 0, sumY = 0;
  size_t count = 0;
  for (int look = 0; look < 8; ++look) {
    const desktop::PenPicture live = desktop.Screenshot();
    const desktop::PenPicture reference = desktop.Screenshot(true);
    if (live.width != reference.width || live.height != reference.height) return false;
    for (int py = 0; py < live.height; ++py) {
      for (int px = 0; px < live.width; ++px) {
        if (live.At(px, py) == reference.At(px, py)) continue;
        sumX += px;
        sumY += py;
        ++count;
      }
    }
  }
  if (count < 50) return false;
  *x = sumX / count;
  *y = sumY / count;
  return true;
}

class RootResizing : public RootDesktop {
 protected:
  std::string Screen() const override { return "480x360x24"; }  // Xvfb's largest: it may shrink

  // Xvfb takes a smaller size although xrandr, finding its one output larger, then fails: the
  // size is told by the desktop, not by xrandr's exit code.
  void Xrandr(const std::string& size) {
    CommandOptions options;
    options.environment = {"DISPLAY=" + display_.name()};
    options.bound = 10s;
    RunCommand({"xrandr", "--fb", size}, options);
  }
};

TEST_F(RootResizing, TheScreenIsMadeAgainAtTheNewSizeWithItsProgramsOnIt) {
  if (FindExecutable("xrandr").empty()) GTEST_SKIP() << "no xrandr on this machine";
  client_->Open(20, 200, 120, 50, "one");
  const XwdPicture before = SettledPicture();
  ASSERT_TRUE(StartDesktop());
  pid_t velmora = 0, frissel = 0;
  ASSERT_TRUE(StartBothPrograms(&velmora, &frissel));

  struct Step {
    int width;
    int height;
  };
  const Step steps[] = {{320, 240}, {480, 360}};
  size_t lines = 0;
  for (const Step& step : steps) {
    const std::string size = std::to_string(step.width) + "x" + std::to_string(step.height);
    SCOPED_TRACE(size);
    Xrandr(size);
    ++lines;
    std::string log;
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          log = AfterTheWayLine(desktop_.DesktopLog());
          return static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= lines;
        },
        20s))
        << log;
    EXPECT_NE(log.find(size), std::string::npos) << log;
    // The programs that ran end, as on a quit, and start again on the new screen (the first
    // time they are this test's; then the desktop's own).
    for (pid_t& program : {std::ref(velmora), std::ref(frissel)}) {
      if (program > 0) {
        EXPECT_EQ(desktop_.WaitForExit(program, 10s), 0);
      }
      program = 0;
    }
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] { return ListedActive(desktop_, "Velmora") && ListedActive(desktop_, "Frissel"); },
        15s))
        << desktop_.DesktopLog();
    const desktop::PenPicture reference = desktop_.Screenshot(true);
    EXPECT_EQ(reference.width, step.width);
    EXPECT_EQ(reference.height, step.height);

    // The stars fly out of the new screen's middle (the snow switched off, so that only they
    // count).
    ASSERT_EQ(desktop_.Workbench({"exchange", "disable", "Frissel"}).exitCode, 0);
    double x = 0, y = 0;
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          return DrawnCentre(desktop_, &x, &y) && std::abs(x - step.width / 2.0) < 30 &&
                 std::abs(y - step.height / 2.0) < 30;
        },
        20s))
        << "the stars' centre is at " << x << "," << y;
    ASSERT_EQ(desktop_.Workbench({"exchange", "enable", "Frissel"}).exitCode, 0);
  }
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

TEST_F(RootDesktop, TheNextRunGivesBackWhatAKilledDesktopLeft) {
  XwdPicture before;
  pid_t velmora = 0, frissel = 0;
  ASSERT_TRUE(DrawingOverTwoWindows(&before, &velmora, &frissel));
  kill(desktop_.desktopPid(), SIGKILL);
  EXPECT_FALSE(desktop_.WaitForExit(desktop_.desktopPid(), 10s).has_value());
  EXPECT_EQ(desktop_.lastSignal(), SIGKILL);
  // Their desktop gone, the programs end; what was shown stays on the root.
  EXPECT_TRUE(desktop_.WaitForExit(velmora, 10s).has_value());
  EXPECT_TRUE(desktop_.WaitForExit(frissel, 10s).has_value());
  ASSERT_FALSE(SettledPicture() == before) << "the killed desktop left nothing to give back";
  ASSERT_TRUE(desktop_.MachineExists()) << "no stale segment to give back from";

  ASSERT_TRUE(StartDesktop());
  EXPECT_TRUE(RootAsBefore(before, 10s));
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

}  // namespace

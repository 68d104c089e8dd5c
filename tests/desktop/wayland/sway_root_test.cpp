// `workbench run --root` under a headless sway, the desktop and its programs run as nobody as
// sway is: snow falls on the backdrop behind a real client's floating window (foot) and settles
// on its top edge; no pixel inside the window changes; windows moved (which sway tells nothing
// of), opened and closed are followed; and however the desktop ends (quit, SIGINT, SIGTERM, or
// sway going away) nothing of it is left on the screen; behind a fullscreen window the programs
// are switched off. The pictures are grim's, taken of the compositor's own output. A session
// whose X display is sway's Xwayland is still drawn under Wayland.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/desktop_harness.h"
#include "tests/support/headless_sway.h"

namespace {

using namespace std::chrono_literals;

// The floating window's frame, title bar included.
constexpr int kLeft = 120, kTop = 140, kWidth = 300, kHeight = 160;

bool InWindow(int x, int y) {
  return x >= kLeft && x < kLeft + kWidth && y >= kTop && y < kTop + kHeight;
}

struct Snow {
  int onEdge = 0;      // on the row just above the window's top edge
  int onBackdrop = 0;  // anywhere else outside the window
  int inWindow = 0;    // pixels inside the window that differ from before
};

Snow SnowIn(const XwdPicture& picture, const XwdPicture& before) {
  Snow snow;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t now = picture.At(x, y);
      if (InWindow(x, y)) {
        snow.inWindow += now != before.At(x, y);
      } else if (NearWhite(now) && !NearWhite(before.At(x, y))) {
        (y == kTop - 1 ? snow.onEdge : snow.onBackdrop)++;
      }
    }
  }
  return snow;
}

class SwayRoot : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!sway_.Start({.config = {"default_border normal 2",
                                 "for_window [app_id=\"probe\"] floating enable"}},
                     &why)) {
      if (!HasFailure()) GTEST_SKIP() << why;
      return;
    }
    foot_ = sway_.StartClient({"foot", "--app-id", "probe", "sleep", "600"}, "foot.log");
    ASSERT_TRUE(
        DesktopHarness::WaitUntil([&] { return SwayFrame(sway_.Tree(), "probe")[2] > 0; }, 20s))
        << "foot did not open: " << ReadFileText(sway_.folder() + "/foot.log");
    const std::string place = "[app_id=\"probe\"] resize set " + std::to_string(kWidth) + " " +
                              std::to_string(kHeight) + ", move position " + std::to_string(kLeft) +
                              " " + std::to_string(kTop);
    // foot may still settle its own size after the first placing: placed again until it holds.
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          if (SwayFrame(sway_.Tree(), "probe") == std::vector<int>{kLeft, kTop, kWidth, kHeight}) {
            return true;
          }
          sway_.Run({"swaymsg", place});
          return false;
        },
        30s))
        << "foot's window did not take its place: " << sway_.Tree().dump().substr(0, 2000);
    before_ = sway_.SettledPicture(10s);
    ASSERT_FALSE(before_.empty());
  }

  // The desktop with Frissel in its startup drawer, stepping every tick with no wind, and
  // letting snow lie long.
  testing::AssertionResult StartDesktop() {
    desktop_.reset();
    desktop_ = std::make_unique<DesktopHarness>();
    const std::string frissel = desktop_->PrepareProgram(
        "frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "CHECK_STICK=5", "WIND=0"}, "startup");
    if (frissel.empty()) return testing::AssertionFailure() << "no program";
    DesktopHarness::StartOptions options;
    options.headless = false;
    // The desktop is the tests' own user, as the tools that look at it are: a desktop accepts
    // only its own user's tools. sway, which refuses root, runs as nobody, and root may use
    // its sockets.
    options.environment = sway_.Environment();
    return desktop_->Start({"--root", "--startup", desktop_->workDir() + "/startup"}, options);
  }

  // Waits for snow on the backdrop, and on the window's edge too when asked; the last count.
  Snow WaitForSnow(bool onEdge, std::chrono::milliseconds bound) {
    Snow snow;
    DesktopHarness::WaitUntil(
        [&] {
          snow = SnowIn(sway_.Picture(), before_);
          return snow.onBackdrop >= 20 && (!onEdge || snow.onEdge >= 3) && snow.inWindow == 0;
        },
        bound);
    return snow;
  }

  testing::AssertionResult ScreenAsBefore() {
    XwdPicture after;
    if (DesktopHarness::WaitUntil([&] { return (after = sway_.Picture()) == before_; }, 10s)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "left on the screen: " << PictureDifferences(after, before_);
  }

  HeadlessSway sway_;
  ChildProcess foot_;
  XwdPicture before_;
  std::unique_ptr<DesktopHarness> desktop_;  // ended before the compositor
};

TEST_F(SwayRoot, SnowRestsOnTheWindowAndQuitLeavesTheScreenAsItWas) {
  ASSERT_TRUE(StartDesktop());
  // sway's account of the window reached the programs' reference.
  const std::vector<ListedWindow> windows = desktop_->Windows();
  ASSERT_EQ(windows.size(), 1u) << desktop_->DesktopLog();
  EXPECT_EQ(std::vector<int>({windows[0].x, windows[0].y, windows[0].width, windows[0].height}),
            std::vector<int>({kLeft, kTop, kWidth, kHeight}));

  const Snow snow = WaitForSnow(true, 60s);
  EXPECT_GE(snow.onBackdrop, 20) << "no snow on the backdrop; " << desktop_->DesktopLog();
  EXPECT_GE(snow.onEdge, 3) << "no snow on the window's top edge; " << desktop_->DesktopLog();
  EXPECT_EQ(snow.inWindow, 0) << "pixels changed inside the window";

  ASSERT_TRUE(desktop_->Quit());
  EXPECT_TRUE(ScreenAsBefore());
}

// sway sends no event when a floating window moves: the desktop still follows it, and a window
// that opens (tiled, beside nothing) or closes.
TEST_F(SwayRoot, FollowsWindowsMovedOpenedAndClosed) {
  ASSERT_TRUE(StartDesktop());
  const auto framesAre = [&](const std::vector<std::vector<int>>& wanted) {
    std::vector<std::vector<int>> frames;
    const bool same = DesktopHarness::WaitUntil(
        [&] {
          frames.clear();
          for (const ListedWindow& w : desktop_->Windows()) {
            frames.push_back({w.x, w.y, w.width, w.height});
          }
          return frames == wanted;
        },
        10s);
    return same ? testing::AssertionSuccess()
                : testing::AssertionFailure() << frames.size() << " windows, not as sway has them";
  };
  ASSERT_EQ(sway_.Run({"swaymsg", "[app_id=\"probe\"] move position 200 250"}).exitCode, 0);
  EXPECT_TRUE(framesAre({{200, 250, kWidth, kHeight}}));
  ChildProcess tiled =
      sway_.StartClient({"foot", "--app-id", "tiled", "sleep", "600"}, "tiled.log");
  // Tiled over the whole output below the floating one, which stays in front.
  const int outputWidth = before_.width, outputHeight = before_.height;
  EXPECT_TRUE(framesAre({{200, 250, kWidth, kHeight}, {0, 0, outputWidth, outputHeight}}));
  foot_.End(3s);
  EXPECT_TRUE(framesAre({{0, 0, outputWidth, outputHeight}}));
  tiled.End(3s);
  EXPECT_TRUE(framesAre({}));
}

// A fullscreen window covers the output: the programs are switched off, and on again after.
TEST_F(SwayRoot, AFullscreenWindowSwitchesTheProgramsOffUntilItGoesBack) {
  ASSERT_TRUE(StartDesktop());
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_->BrokerActive("Frissel"); }, 15s))
      << desktop_->DesktopLog();
  ASSERT_EQ(sway_.Run({"swaymsg", "[app_id=\"probe\"] fullscreen enable"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_->BrokerActive("Frissel"); }, 10s))
      << desktop_->DesktopLog();
  ASSERT_EQ(sway_.Run({"swaymsg", "[app_id=\"probe\"] fullscreen disable"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_->BrokerActive("Frissel"); }, 10s))
      << desktop_->DesktopLog();
  ASSERT_TRUE(desktop_->Quit());
}

TEST_F(SwayRoot, SignalsEndItLeavingNothingOnTheScreen) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_TRUE(StartDesktop());
    const Snow snow = WaitForSnow(false, 30s);
    ASSERT_GE(snow.onBackdrop, 20) << desktop_->DesktopLog();
    ASSERT_EQ(kill(desktop_->desktopPid(), signal), 0);
    EXPECT_EQ(desktop_->WaitForExit(desktop_->desktopPid(), 20s), 0) << desktop_->DesktopLog();
    EXPECT_FALSE(desktop_->MachineExists());
    EXPECT_TRUE(ScreenAsBefore());
  }
}

TEST_F(SwayRoot, ALostCompositorEndsItAndItsPrograms) {
  ASSERT_TRUE(StartDesktop());
  ASSERT_GE(WaitForSnow(false, 30s).onBackdrop, 20) << desktop_->DesktopLog();
  sway_.process().End(3s);
  EXPECT_EQ(desktop_->WaitForExit(desktop_->desktopPid(), 20s), 0) << desktop_->DesktopLog();
  EXPECT_NE(desktop_->DesktopLog().find("the Wayland compositor went away"), std::string::npos)
      << desktop_->DesktopLog();
  EXPECT_FALSE(desktop_->MachineExists());
}

std::string UserName() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "root";
}

// sway started from a console sets no session type, and its clients have DISPLAY (its
// Xwayland) but maybe no WAYLAND_DISPLAY: the desktop still draws under Wayland, and says why.
TEST(SwayXwayland, ItsXDisplayIsNeverTakenForAnX11Desktop) {
  if (FindExecutable("Xwayland").empty() || FindExecutable("xhost").empty()) {
    GTEST_SKIP() << "no Xwayland or xhost on this machine";
  }
  HeadlessSway sway;
  const std::string displayFile = sway.folder() + "/display";
  std::string why;
  if (!sway.Start(
          {.config = {"xwayland force", "exec sh -c 'echo $DISPLAY > " + displayFile + "'"}},
          &why)) {
    if (!HasFailure()) GTEST_SKIP() << why;
    return;
  }
  std::string display;
  if (!DesktopHarness::WaitUntil(
          [&] {
            display = ReadFileText(displayFile);
            display.erase(display.find_last_not_of(" \n") + 1);
            return !display.empty();
          },
          20s)) {
    GTEST_SKIP() << "sway started no Xwayland";
  }
  // Xwayland lets in only sway's user; the desktop is the tests' own.
  const CommandResult allowed =
      sway.Run({"env", "DISPLAY=" + display, "xhost", "+si:localuser:" + UserName()});
  ASSERT_EQ(allowed.exitCode, 0) << allowed.err;

  // The desktop is ready once it has drawn the windows it follows: one is enough.
  ChildProcess foot = sway.StartClient({"foot", "--app-id", "probe", "sleep", "600"}, "foot.log");
  ASSERT_TRUE(
      DesktopHarness::WaitUntil([&] { return SwayFrame(sway.Tree(), "probe")[2] > 0; }, 20s));
  DesktopHarness desktop;
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = sway.Environment();
  options.environment.insert(options.environment.end(),
                             {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=tty"});
  ASSERT_TRUE(desktop.Start({"--root"}, options));
  const std::string log = desktop.DesktopLog();
  EXPECT_NE(log.find("is Xwayland and the Wayland display 'wayland-"), std::string::npos) << log;
  EXPECT_EQ(log.find("drawing on the root window"), std::string::npos) << log;
  EXPECT_TRUE(desktop.Quit());
}

}  // namespace

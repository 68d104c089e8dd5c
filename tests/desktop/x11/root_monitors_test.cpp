// `workbench run --root` on a display with two monitors of different sizes, side by side, which
// leave a strip of the root that no monitor shows: each monitor is a screen of its own, with the
// programs and the windows on it and its own name for the tools; nothing is ever drawn in the
// strip.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/machine.h"
#include "platform/host/process.h"
#include "tests/support/root_desktop.h"

namespace {

using namespace std::chrono_literals;

// L 480x300 at the left, R 320x240 beside it: the strip under R (320x60) shows nothing.
constexpr desktop::Rect kLeft{0, 0, 480, 300}, kRight{480, 0, 320, 240}, kStrip{480, 240, 320, 60};

class RootMonitors : public RootDesktop {
 protected:
  std::string Screen() const override { return "800x300x24"; }
  // The monitors set stay when the last client that set them leaves.
  std::vector<std::string> ServerArgs() const override { return {"-retro", "-noreset"}; }

  void SetUp() override {
    RootDesktop::SetUp();
    if (IsSkipped()) return;
    if (FindExecutable("xrandr").empty()) GTEST_SKIP() << "no xrandr on this machine";
    // The client stays connected, so that the server keeps the monitors to the end.
    Xrandr({"--setmonitor", "L", "480/127x300/79+0+0", "screen"});
    Xrandr({"--setmonitor", "R", "320/85x240/63+480+0", "none"});
  }

  void Xrandr(const std::vector<std::string>& args) {
    CommandOptions options;
    options.environment = {"DISPLAY=" + display_.name()};
    options.bound = 10s;
    std::vector<std::string> argv = {"xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunCommand(argv, options).exitCode, 0);
  }

  // The desktop with both programs in its startup drawer: on every monitor's screen.
  testing::AssertionResult StartWithDrawer() {
    const std::string startup = desktop_.workDir() + "/startup";
    if (desktop_.PrepareProgram("velmora", {}, "startup").empty() ||
        desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1", "WIND=0"}, "startup").empty()) {
      return testing::AssertionFailure() << "the programs could not be put in the drawer";
    }
    DesktopHarness::StartOptions options;
    options.headless = false;
    options.environment = {"DISPLAY=" + display_.name()};
    return desktop_.Start({"--root", "--startup", startup}, options);
  }

  static bool ChangedIn(const XwdPicture& picture, const XwdPicture& before,
                        const desktop::Rect& area) {
    return !AreaAsBefore(picture, before, area);
  }

  // `workbench ARGS` against the right monitor's desktop.
  CommandResult OnRight(const std::vector<std::string>& args) { return On("R", args); }
  // `workbench ARGS` against the desktop of that monitor, not the primary.
  CommandResult On(const std::string& monitor, const std::vector<std::string>& args) {
    CommandOptions options;
    options.environment = {"WORKBENCH=" + desktop_.name() + "-" + monitor};
    std::vector<std::string> argv = {DesktopHarness::BinDir() + "/workbench"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, options);
  }
};

// How many pixels of the few rows over a window differ from the machine's reference: snow
// resting on the window.
size_t SnowOn(host::Machine& machine, const desktop::Rect& window) {
  size_t count = 0;
  for (int y = std::max(window.y - 3, 0); y < window.y; ++y) {
    for (int x = window.x; x < window.x + window.width; ++x) {
      const size_t i = static_cast<size_t>(y) * machine.width() + x;
      count += machine.live()[i] != machine.reference()[i] ? 1 : 0;
    }
  }
  return count;
}

TEST_F(RootMonitors, EachMonitorIsAScreenOfItsOwnAndTheStripShowsNothing) {
  const Window onLeft = client_->Open(40, 200, 120, 50, "left");
  const Window onRight = client_->Open(560, 60, 120, 50, "right");
  const XwdPicture before = SettledPicture();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(StartWithDrawer());
  // The monitors' lines come one after the other: the second may follow the start.
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return desktop_.DesktopLog().find("'" + desktop_.name() + "-R'") != std::string::npos;
      },
      5s))
      << desktop_.DesktopLog();

  // Each screen has its monitor's size, and its own programs, as the tools see them.
  EXPECT_EQ(desktop_.machine()->width(), kLeft.width);
  EXPECT_EQ(desktop_.machine()->height(), kLeft.height);
  std::string error;
  std::unique_ptr<host::Machine> right = host::Machine::Attach(desktop_.name() + "-R", &error);
  ASSERT_TRUE(right) << error;
  EXPECT_EQ(right->width(), kRight.width);
  EXPECT_EQ(right->height(), kRight.height);
  for (const char* broker : {"Velmora", "Frissel"}) {
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          return OnRight({"exchange", "list"}).out.find(broker) != std::string::npos &&
                 desktop_.BrokerActive(broker);
        },
        15s))
        << broker << "; " << desktop_.DesktopLog();
  }
  // Each window is on its monitor's screen alone, in that screen's coordinates.
  const std::vector<ListedWindow> left = desktop_.Windows();
  const std::vector<ListedWindow> onR = ParseWindowList(OnRight({"window", "list"}).out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(static_cast<Window>(left[0].id), onLeft);
  EXPECT_EQ(left[0].x, 40);
  ASSERT_EQ(onR.size(), 1u);
  EXPECT_EQ(static_cast<Window>(onR[0].id), onRight);
  EXPECT_EQ(onR[0].x, 560 - kRight.x);

  // Both monitors show the programs, the strip never.
  XwdPicture picture;
  bool strip = false;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        picture = display_.Picture();
        strip = strip || ChangedIn(picture, before, kStrip);
        return ChangedIn(picture, before, kLeft) && ChangedIn(picture, before, kRight);
      },
      20s));
  // With the stars off, what shows over each window is snow resting on it, where its own
  // screen has it.
  EXPECT_EQ(desktop_.Workbench({"exchange", "disable", "Velmora"}).exitCode, 0);
  EXPECT_EQ(OnRight({"exchange", "disable", "Velmora"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        strip = strip || ChangedIn(display_.Picture(), before, kStrip);
        return SnowOn(*right, onR[0]) > 20 && SnowOn(*desktop_.machine(), left[0]) > 20;
      },
      40s))
      << "snow on the right window " << SnowOn(*right, onR[0]) << ", on the left one "
      << SnowOn(*desktop_.machine(), left[0]);
  EXPECT_FALSE(strip || ChangedIn(display_.Picture(), before, kStrip));

  // A window over the right monitor alone switches off its programs alone.
  const auto activeOnRight = [&](const std::string& broker) {
    for (const std::string& line : Lines(OnRight({"exchange", "list"}).out)) {
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() >= 2 && fields[0] == broker) return fields[1] == "active";
    }
    return false;
  };
  ASSERT_TRUE(activeOnRight("Frissel"));
  const Window cover = client_->Open(kRight.x, 0, kRight.width - 2, kRight.height - 2, "cover");
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !activeOnRight("Frissel"); }, 5s))
      << desktop_.DesktopLog();
  EXPECT_TRUE(desktop_.BrokerActive("Frissel"));
  XDestroyWindow(client_->display(), cover);
  client_->Sync();
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return activeOnRight("Frissel"); }, 5s))
      << desktop_.DesktopLog();

  // A quit on either name ends them all and gives every pixel back.
  right.reset();
  EXPECT_EQ(OnRight({"quit"}).exitCode, 0);
  EXPECT_TRUE(desktop_.WaitForExit(desktop_.desktopPid(), 20s).has_value())
      << desktop_.DesktopLog();
  EXPECT_FALSE(host::Machine::Attach(desktop_.name() + "-R", &error));
  EXPECT_TRUE(RootAsBefore(before));
}

// The pids attached to a desktop's machine, in order.
std::vector<int32_t> AttachedPids(const std::string& name) {
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Attach(name, &error);
  std::vector<int32_t> pids;
  if (!machine) return pids;
  std::vector<host::AttachedProcess> processes;
  if (!host::AttachedProcesses(machine->header(), &processes, &error)) return pids;
  for (const host::AttachedProcess& process : processes) {
    if (process.name != "workbench") pids.push_back(process.pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Monitors changed while the desktop runs: each change remakes, makes or ends that monitor's
// screen alone, with a line; the left one's programs go on throughout.
TEST_F(RootMonitors, MonitorsThatComeGoOrChangeAreFollowed) {
  client_->Open(40, 200, 120, 50, "left");  // the harness waits for the screen's first window
  const XwdPicture before = SettledPicture();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(StartWithDrawer());
  const auto logged = [&](const std::string& line) {
    return DesktopHarness::WaitUntil(
        [&] { return desktop_.DesktopLog().find(line) != std::string::npos; }, 10s);
  };
  const auto bothOn = [&](const std::string& monitor) {
    return DesktopHarness::WaitUntil(
        [&] {
          const std::string listed = On(monitor, {"exchange", "list"}).out;
          return listed.find("Velmora") != std::string::npos &&
                 listed.find("Frissel") != std::string::npos;
        },
        15s);
  };
  ASSERT_TRUE(logged("'" + desktop_.name() + "-R'")) << desktop_.DesktopLog();
  ASSERT_TRUE(bothOn("R")) << desktop_.DesktopLog();
  std::vector<int32_t> left;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] { return (left = AttachedPids(desktop_.name())).size() == 2; }, 15s));

  // R made smaller (taken away and set again at once): its screen again at the new size, its
  // programs on it.
  Xrandr({"--delmonitor", "R", "--setmonitor", "R", "300/80x200/53+480+0", "none"});
  EXPECT_TRUE(logged("monitor R is now 300x200+480+0")) << desktop_.DesktopLog();
  EXPECT_TRUE(bothOn("R")) << desktop_.DesktopLog();
  std::string error;
  std::unique_ptr<host::Machine> right = host::Machine::Attach(desktop_.name() + "-R", &error);
  ASSERT_TRUE(right) << error;
  EXPECT_EQ(right->width(), 300);
  EXPECT_EQ(right->height(), 200);
  right.reset();

  // A new monitor under it: a screen of its own with the startup drawer's programs.
  Xrandr({"--setmonitor", "S", "320/85x100/26+480+200", "none"});
  EXPECT_TRUE(logged("monitor S (320x100+480+200) came")) << desktop_.DesktopLog();
  EXPECT_TRUE(bothOn("S")) << desktop_.DesktopLog();

  // R gone: its desktop ends and its area shows the root's own picture again.
  Xrandr({"--delmonitor", "R"});
  EXPECT_TRUE(logged("monitor R went away")) << desktop_.DesktopLog();
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return !host::Machine::Attach(desktop_.name() + "-R", &error); }, 10s));
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return AreaAsBefore(display_.Picture(), before, {480, 0, 320, 200});
      },
      10s));
  EXPECT_EQ(AttachedPids(desktop_.name()), left);  // the left screen's programs went on

  EXPECT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

}  // namespace

namespace {

// A window over the whole screen, as a fullscreen video's is, switches the programs off as the
// Exchange does; once it goes they are switched on again, but not one the user switched off.
TEST_F(RootDesktop, AWindowOverTheWholeScreenSwitchesTheProgramsOff) {
  client_->Open(20, 150, 100, 40, "small");
  ASSERT_TRUE(StartDesktop());
  pid_t velmora = 0, frissel = 0;
  ASSERT_TRUE(StartBothPrograms(&velmora, &frissel));
  ASSERT_EQ(desktop_.Workbench({"exchange", "disable", "Frissel"}).exitCode, 0);
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_.BrokerActive("Frissel"); }, 5s));

  // Its outer frame, border included, is the screen's.
  const Window cover = client_->Open(0, 0, kScreenWidth - 2, kScreenHeight - 2, "cover");
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return !desktop_.BrokerActive("Velmora"); }, 5s))
      << desktop_.DesktopLog();
  EXPECT_NE(desktop_.DesktopLog().find("covers the whole screen: 1 programs"), std::string::npos)
      << desktop_.DesktopLog();
  EXPECT_TRUE(desktop_.Running(velmora));  // switched off, not ended

  XDestroyWindow(client_->display(), cover);
  client_->Sync();
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_.BrokerActive("Velmora"); }, 5s))
      << desktop_.DesktopLog();
  EXPECT_FALSE(desktop_.BrokerActive("Frissel"));
  ASSERT_TRUE(desktop_.Quit());
}

}  // namespace

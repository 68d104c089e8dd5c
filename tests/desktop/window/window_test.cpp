// The desktop in its SDL2 window on a virtual X display: a picture of the display (xwd) shows
// the desktop's colours, and the mouse and keyboard, driven through the X server by xdotool as a
// user would drive them, move and raise windows and reach the programs' hotkeys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop/screen/scene.h"
#include "platform/host/machine.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

uint32_t Rgb24(uint16_t rgb4) {
  const desktop::Rgb rgb = desktop::RgbOfRgb4(rgb4);
  return uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

TEST(DesktopWindow, ShowsTheDesktopsPensOnTheDisplay) {
  const std::string xwd = FindExecutable("xwd");
  VirtualDisplay display;
  if (xwd.empty() || !display.Start()) GTEST_SKIP() << "no Xvfb or xwd on this machine";
  DesktopHarness desktop;
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"};
  ASSERT_TRUE(desktop.Start({"--size", "320x200", "--scale", "2"}, options));
  const host::MachineHeader& header = desktop.machine()->header();
  const uint32_t backdrop = Rgb24(header.pens[0].rgb4);
  const uint32_t shine = Rgb24(header.pens[2].rgb4);
  const uint32_t titleBar = Rgb24(header.pens[3].rgb4);
  std::map<uint32_t, size_t> colours;
  // The window appears once the server has mapped it and the desktop has drawn a frame.
  const bool shown = DesktopHarness::WaitUntil(
      [&] {
        const CommandResult taken =
            desktop.Run({xwd, "-root", "-silent", "-display", display.name()});
        if (taken.exitCode != 0) return false;
        colours = ColourCounts(ReadXwd(taken.out));
        // Most of the 640 x 400 window is backdrop.
        return colours[backdrop] > 640 * 400 / 3 && colours[shine] > 0 && colours[titleBar] > 0;
      },
      15s);
  EXPECT_TRUE(shown) << "backdrop " << colours[backdrop] << ", pen 2 " << colours[shine]
                     << ", pen 3 " << colours[titleBar] << "; " << desktop.DesktopLog();
}

// A display name that no X server answers to.
std::string UnusedDisplayName() {
  for (int n = 300 + getpid() % 50;; ++n) {
    const std::string number = std::to_string(n);
    if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0 &&
        access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0) {
      return ":" + number;
    }
  }
}

// The screen's colours at one moment, read straight from the machine: each live pen through the
// colour map as it stands.
struct ScreenColours {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> colours;
  bool operator==(const ScreenColours&) const = default;
};

ScreenColours LiveColours(host::Machine& machine) {
  ScreenColours screen{machine.width(), machine.height(), {}};
  uint32_t colour[host::kPenCount];
  for (int pen = 0; pen < host::kPenCount; ++pen)
    colour[pen] = Rgb24(machine.header().pens[pen].rgb4);
  const uint8_t* live = machine.live();
  screen.colours.resize(static_cast<size_t>(screen.width) * screen.height);
  for (size_t i = 0; i < screen.colours.size(); ++i) screen.colours[i] = colour[live[i]];
  return screen;
}

// Whether picture shows screen with its top left corner at (left, top), every screen pixel a
// square of scale x scale picture pixels, and black everywhere else.
testing::AssertionResult Shows(const XwdPicture& picture, const ScreenColours& screen, int left,
                               int top, int scale) {
  if (picture.width < left + screen.width * scale || picture.height < top + screen.height * scale) {
    return testing::AssertionFailure()
           << "a picture of " << picture.width << " x " << picture.height << " is too small";
  }
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int sx = (x - left) / scale, sy = (y - top) / scale;
      const bool inside = x >= left && y >= top && sx < screen.width && sy < screen.height;
      const uint32_t expected =
          inside ? screen.colours[static_cast<size_t>(sy) * screen.width + sx] : 0;
      if (picture.At(x, y) == expected) continue;
      if (++wrong <= 5) {
        first << " (" << x << "," << y << ") shows " << std::hex << picture.At(x, y) << " for "
              << expected << std::dec;
      }
    }
  }
  if (wrong == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << wrong << " window pixels wrong:" << first.str();
}

// Without a display to reach, `run` ends at once with one line that names --headless, and
// starts nothing from its startup drawer.
struct NoDisplayCase {
  const char* name;
  std::vector<std::string> unset;
  std::vector<std::string> environment;  // DISPLAY=FREE: a display number no server has
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) {
  *out << c.name;
}

class DesktopWithoutDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(DesktopWithoutDisplay, RunEndsAtOnceInOneLineAndStartsNothing) {
  DesktopHarness desktop;
  const std::string drawer = desktop.workDir() + "/startup";
  const std::string marker = desktop.workDir() + "/started";
  ASSERT_EQ(mkdir(drawer.c_str(), 0700), 0);
  {
    std::ofstream script(drawer + "/program");
    script << "#!/bin/sh\ntouch '" << marker << "'\n";
  }
  ASSERT_EQ(chmod((drawer + "/program").c_str(), 0700), 0);
  CommandOptions options;
  options.unset = GetParam().unset;
  options.unset.push_back("SDL_VIDEODRIVER");
  for (const std::string& entry : GetParam().environment) {
    options.environment.push_back(entry == "DISPLAY=FREE" ? "DISPLAY=" + UnusedDisplayName()
                                                          : entry);
  }
  options.bound = 2s;
  const CommandResult result =
      desktop.Run({DesktopHarness::BinDir() + "/workbench", "run", "--startup", drawer}, options);
  EXPECT_FALSE(result.timedOut) << "still running after 2 s";
  EXPECT_GT(result.exitCode, 0);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a program of the startup drawer was started";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopWithoutDisplay,
    testing::Values(NoDisplayCase{"DisplayUnset", {"DISPLAY", "WAYLAND_DISPLAY"}, {}},
                    NoDisplayCase{"DisplayNamesNoServer", {"WAYLAND_DISPLAY"}, {"DISPLAY=FREE"}},
                    NoDisplayCase{"X11AskedForWithoutDisplay",
                                  {"DISPLAY", "WAYLAND_DISPLAY"},
                                  {"SDL_VIDEODRIVER=x11"}}),
    [](const testing::TestParamInfo<NoDisplayCase>& param) {
      return std::string(param.param.name);
    });

std::optional<ListedWindow> WindowById(const std::vector<ListedWindow>& windows, int id) {
  for (const ListedWindow& window : windows) {
    if (window.id == id) return window;
  }
  return std::nullopt;
}

// The front-most window at a screen point, or 0 for the backdrop.
int WindowIdAt(const std::vector<ListedWindow>& windows, int x, int y) {
  for (const ListedWindow& window : windows) {
    if (window.Contains(x, y)) return window.id;
  }
  return 0;
}

std::vector<int> Order(const std::vector<ListedWindow>& windows) {
  std::vector<int> ids;
  for (const ListedWindow& window : windows) ids.push_back(window.id);
  return ids;
}

// A point of the window's title bar or body where no window in front of it covers it.
std::optional<std::pair<int, int>> UncoveredPoint(const std::vector<ListedWindow>& windows,
                                                  const ListedWindow& window, bool titleBar) {
  const int top = titleBar ? window.y + 1 : window.y + desktop::kWindowTitleHeight + 1;
  const int bottom =
      titleBar ? window.y + desktop::kWindowTitleHeight - 1 : window.y + window.height - 1;
  for (int y = top; y < bottom; ++y) {
    for (int x = window.x + 1; x < window.x + window.width - 14; ++x) {
      if (WindowIdAt(windows, x, y) == window.id) return std::make_pair(x, y);
    }
  }
  return std::nullopt;
}

// The desktop in its window at a given scale, with the X window found; the pointer and keyboard
// are those of the virtual display, so each test has them to itself.
class DesktopWindowInput : public testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = FindExecutable("xdotool");
    if (xdotool_.empty() || !display_.Start()) GTEST_SKIP() << "no Xvfb or xdotool on this machine";
  }

  testing::AssertionResult Open(int scale, const std::vector<std::string>& environment = {}) {
    scale_ = scale;
    DesktopHarness::StartOptions options;
    options.headless = false;
    options.environment = {"DISPLAY=" + display_.name(), "SDL_VIDEODRIVER=x11"};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    testing::AssertionResult started =
        desktop_.Start({"--size", "320x200", "--scale", std::to_string(scale)}, options);
    if (!started) return started;
    const CommandResult found = Xdotool(
        {"search", "--sync", "--onlyvisible", "--name", "^Workbench - " + desktop_.name() + "$"});
    std::stringstream ids(found.out);
    ids >> window_;
    if (found.exitCode != 0 || window_.empty()) {
      return testing::AssertionFailure() << "the desktop's window did not appear: " << found.err
                                         << " " << desktop_.DesktopLog();
    }
    return testing::AssertionSuccess();
  }

  // One xdotool call on the virtual display; commands may be chained as xdotool allows.
  CommandResult Xdotool(const std::vector<std::string>& args) { return display_.Xdotool(args); }

  // The desktop's window alone, as the X server holds it.
  XwdPicture WindowPicture() {
    CommandOptions options;
    options.bound = 20s;
    const CommandResult taken =
        RunCommand({"xwd", "-id", window_, "-silent", "-display", display_.name()}, options);
    return taken.exitCode == 0 ? ReadXwd(taken.out) : XwdPicture();
  }

  // Waits until the window shows the live screen exactly, at (left, top) and scale, taken at a
  // moment when the screen held still: it was the same just before and just after the picture.
  testing::AssertionResult WaitForTheLiveScreen(int left, int top, int scale) {
    testing::AssertionResult last = testing::AssertionFailure() << "the screen never held still";
    const bool shown = DesktopHarness::WaitUntil(
        [&] {
          const ScreenColours before = LiveColours(*desktop_.machine());
          const XwdPicture picture = WindowPicture();
          if (!(LiveColours(*desktop_.machine()) == before)) return false;
          last = Shows(picture, before, left, top, scale);
          return static_cast<bool>(last);
        },
        15s);
    return shown ? testing::AssertionSuccess() : last;
  }
  testing::AssertionResult WaitForTheLiveScreen() { return WaitForTheLiveScreen(0, 0, scale_); }

  // Window coordinates of a screen point: the middle of its scaled pixel.
  std::string At(int screenCoordinate) const {
    return std::to_string(screenCoordinate * scale_ + scale_ / 2);
  }
  std::vector<std::string> MoveTo(int x, int y) const {
    return {"mousemove", "--window", window_, At(x), At(y)};
  }

  // Waits until the window stands within a pixel or two of (x, y).
  bool WaitForWindowAt(int id, int x, int y) {
    return DesktopHarness::WaitUntil(
        [&] {
          const std::optional<ListedWindow> window = WindowById(desktop_.Windows(), id);
          return window && std::abs(window->x - x) <= 2 && std::abs(window->y - y) <= 2;
        },
        5s);
  }

  VirtualDisplay display_;  // outlives the desktop shown on it
  DesktopHarness desktop_;
  std::string xdotool_;
  std::string window_;
  int scale_ = 1;
};

struct DragCase {
  const char* name;
  int scale;
  int steps;  // 1: press, move and release at once, as a quick flick (often within one frame)
};

void PrintTo(const DragCase& drag, std::ostream* out) {
  *out << drag.name;
}

class DesktopWindowDrag : public DesktopWindowInput,
                          public testing::WithParamInterface<DragCase> {};

TEST_P(DesktopWindowDrag, TitleBarDragMovesTheWindowInBothBitmaps) {
  const DragCase& drag = GetParam();
  ASSERT_TRUE(Open(drag.scale));
  const std::optional<ListedWindow> before = WindowById(desktop_.Windows(), 1);
  ASSERT_TRUE(before) << "no window 1";
  const int grabX = before->x + 20, grabY = before->y + 5;  // in the title bar
  const int dx = 30, dy = 20;
  std::vector<std::string> press = MoveTo(grabX, grabY);
  press.push_back("mousedown");
  press.push_back("1");
  if (drag.steps == 1) {
    const std::vector<std::string> to = MoveTo(grabX + dx, grabY + dy);
    press.insert(press.end(), to.begin(), to.end());
    press.push_back("mouseup");
    press.push_back("1");
    ASSERT_EQ(Xdotool(press).exitCode, 0);
  } else {
    ASSERT_EQ(Xdotool(press).exitCode, 0);
    // While the button is held the window follows the pointer.
    for (int step = 1; step <= drag.steps; ++step) {
      const int x = dx * step / drag.steps, y = dy * step / drag.steps;
      ASSERT_EQ(Xdotool(MoveTo(grabX + x, grabY + y)).exitCode, 0);
      ASSERT_TRUE(WaitForWindowAt(1, before->x + x, before->y + y)) << "step " << step;
    }
    ASSERT_EQ(Xdotool({"mouseup", "1"}).exitCode, 0);
  }
  EXPECT_TRUE(WaitForWindowAt(1, before->x + dx, before->y + dy)) << desktop_.DesktopLog();
  // Released, the window stays put while the pointer moves on; a click that raises another
  // window shows that the motion before it has been handled.
  const std::vector<ListedWindow> dropped = desktop_.Windows();
  const std::optional<ListedWindow> notes = WindowById(dropped, 2);
  ASSERT_TRUE(notes);
  const auto raise = UncoveredPoint(dropped, *notes, false);
  ASSERT_TRUE(raise);
  std::vector<std::string> wander = MoveTo(grabX + dx + 40, grabY + dy + 30);
  const std::vector<std::string> toNotes = MoveTo(raise->first, raise->second);
  wander.insert(wander.end(), toNotes.begin(), toNotes.end());
  wander.push_back("click");
  wander.push_back("1");
  ASSERT_EQ(Xdotool(wander).exitCode, 0);
  std::vector<ListedWindow> after;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        after = desktop_.Windows();
        return !after.empty() && after.front().id == 2;
      },
      5s));
  const std::optional<ListedWindow> moved = WindowById(after, 1);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->x, before->x + dx, 2);
  EXPECT_NEAR(moved->y, before->y + dy, 2);

  const desktop::PenPicture live = desktop_.Screenshot();
  const desktop::PenPicture reference = desktop_.Screenshot(true);
  ASSERT_FALSE(reference.pens.empty());
  EXPECT_TRUE(LiveEqualsReference(live, reference));
  // The reference shows the window at its new place and the backdrop where its title bar was.
  EXPECT_EQ(reference.At(moved->x + 2, moved->y + 2), desktop::kTitleBarPen);
  ASSERT_EQ(WindowIdAt(after, before->x + 2, before->y + 2), 0);
  EXPECT_EQ(reference.At(before->x + 2, before->y + 2), desktop::kBackdropPen);
}

INSTANTIATE_TEST_SUITE_P(Drags, DesktopWindowDrag,
                         testing::Values(DragCase{"Flick", 1, 1}, DragCase{"Steps", 1, 3},
                                         DragCase{"FlickAtScale2", 2, 1}),
                         [](const testing::TestParamInfo<DragCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(DesktopWindowInput, ClickBringsAWindowBehindAnotherToTheFrontWithoutMovingIt) {
  ASSERT_TRUE(Open(1));
  const std::vector<ListedWindow> start = desktop_.Windows();
  ASSERT_EQ(Order(start), (std::vector<int>{1, 2, 3}));
  struct Click {
    int id;  // the window clicked, or 0 for the backdrop
    bool titleBar;
    std::vector<int> order;  // afterwards, front to back
  };
  const Click clicks[] = {
      {2, false, {2, 1, 3}},  // the body of a window behind the front one
      {3, true, {3, 2, 1}},   // a title bar, clicked without moving
      {0, false, {3, 2, 1}},  // the backdrop changes nothing
      {3, false, {3, 2, 1}},  // the front window stays in front
  };
  for (const Click& click : clicks) {
    const std::vector<ListedWindow> windows = desktop_.Windows();
    std::pair<int, int> point{1, 199};  // bottom left, clear of windows and icons
    if (click.id != 0) {
      const std::optional<ListedWindow> target = WindowById(windows, click.id);
      ASSERT_TRUE(target);
      const auto uncovered = UncoveredPoint(windows, *target, click.titleBar);
      ASSERT_TRUE(uncovered) << "window " << click.id << " is covered";
      point = *uncovered;
    } else {
      ASSERT_EQ(WindowIdAt(windows, point.first, point.second), 0);
    }
    std::vector<std::string> args = MoveTo(point.first, point.second);
    args.push_back("click");
    args.push_back("1");
    ASSERT_EQ(Xdotool(args).exitCode, 0);
    std::vector<ListedWindow> now;
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          now = desktop_.Windows();
          return Order(now) == click.order;
        },
        5s))
        << "after a click on " << click.id << " at " << point.first << "," << point.second;
    for (const ListedWindow& window : start) {
      const std::optional<ListedWindow> same = WindowById(now, window.id);
      ASSERT_TRUE(same);
      EXPECT_EQ(same->x, window.x) << "window " << window.id;
      EXPECT_EQ(same->y, window.y) << "window " << window.id;
    }
  }
  EXPECT_TRUE(desktop_.ScreenshotsEqual());
}

struct HotkeyCase {
  const char* program;
  const char* broker;
};

void PrintTo(const HotkeyCase& hotkey, std::ostream* out) {
  *out << hotkey.program;
}

class DesktopWindowHotkey : public DesktopWindowInput,
                            public testing::WithParamInterface<HotkeyCase> {};

TEST_P(DesktopWindowHotkey, HotkeyTypedInTheWindowSwitchesTheProgramOffAndOn) {
  ASSERT_TRUE(Open(1));
  const std::string program = desktop_.PrepareProgram(GetParam().program, {});
  ASSERT_FALSE(program.empty());
  const pid_t pid = desktop_.StartUntilActive(program, GetParam().broker);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(desktop_.WaitForDrawing()) << desktop_.ProgramLog(pid);
  // First typed on the X server's keyboard into the focused window, then sent to the window as
  // a client would send it: the desktop takes the key either way.
  ASSERT_EQ(Xdotool({"windowfocus", "--sync", window_}).exitCode, 0);
  ASSERT_EQ(Xdotool({"key", "--clearmodifiers", "ctrl+alt+w"}).exitCode, 0);
  EXPECT_TRUE(desktop_.WaitForCleanScreen()) << "the first press did not switch it off";
  EXPECT_TRUE(desktop_.ScreenshotsEqual());
  EXPECT_TRUE(desktop_.Running(pid));
  EXPECT_TRUE(desktop_.BrokerActive(GetParam().broker));

  ASSERT_EQ(Xdotool({"key", "--window", window_, "ctrl+alt+w"}).exitCode, 0);
  EXPECT_TRUE(desktop_.WaitForDrawing()) << "the second press did not switch it on again";
  EXPECT_TRUE(desktop_.Running(pid));
  const desktop::PenPicture live = desktop_.Screenshot();
  EXPECT_TRUE(ChangesOnlyOnBackground(live, desktop_.Screenshot(true)));
}

INSTANTIATE_TEST_SUITE_P(Programs, DesktopWindowHotkey,
                         testing::Values(HotkeyCase{"velmora", "Velmora"},
                                         HotkeyCase{"frissel", "Frissel"}),
                         [](const testing::TestParamInfo<HotkeyCase>& param) {
                           return std::string(param.param.broker);
                         });

// The desktop's own icons, laid out as it lays them out, with their programs beside them.
std::vector<desktop::DesktopIcon> DesktopIcons(const host::MachineHeader& header) {
  return desktop::MakeScene(header, desktop::LoadIcons(DesktopHarness::BinDir())).icons;
}

// The pens of the icon's box in a picture.
std::vector<uint8_t> IconBox(const desktop::PenPicture& picture, const desktop::DesktopIcon& icon) {
  std::vector<uint8_t> pens;
  for (int y = icon.y; y < icon.y + icon.height; ++y) {
    for (int x = icon.x; x < icon.x + icon.width; ++x) pens.push_back(picture.At(x, y));
  }
  return pens;
}

TEST_F(DesktopWindowInput, DoubleClickOnAProgramsIconStartsItOnceAndShowsItSelected) {
  ASSERT_TRUE(Open(1));
  const std::vector<desktop::DesktopIcon> icons = DesktopIcons(desktop_.machine()->header());
  const auto velmora = std::find_if(icons.begin(), icons.end(), [](const desktop::DesktopIcon& i) {
    return i.label == "velmora";
  });
  ASSERT_NE(velmora, icons.end()) << "no icon for velmora in " << DesktopHarness::BinDir();
  ASSERT_EQ(velmora->program, DesktopHarness::BinDir() + "/velmora");
  const int x = velmora->x + velmora->width / 2, y = velmora->y + velmora->height / 2;
  ASSERT_EQ(WindowIdAt(desktop_.Windows(), x, y), 0) << "a window covers the icon";
  const std::vector<uint8_t> unselected = IconBox(desktop_.Screenshot(true), *velmora);
  std::vector<std::string> doubleClick = MoveTo(x, y);
  for (const char* word : {"click", "--repeat", "2", "--delay", "80", "1"})
    doubleClick.push_back(word);
  auto brokers = [&] {
    int count = 0;
    for (const std::string& line : Lines(desktop_.Workbench({"exchange", "list"}).out)) {
      count += line.rfind("Velmora\t", 0) == 0;
    }
    return count;
  };

  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    // One click selects nothing and starts nothing; the double click starts the program.
    std::vector<std::string> click = MoveTo(x, y);
    click.push_back("click");
    click.push_back("1");
    ASSERT_EQ(Xdotool(click).exitCode, 0);
    ASSERT_EQ(Xdotool({"sleep", "0.6"}).exitCode, 0);  // past the double-click time
    ASSERT_EQ(brokers(), 0);
    ASSERT_EQ(Xdotool(doubleClick).exitCode, 0);
    ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_.BrokerActive("Velmora"); }, 10s))
        << desktop_.DesktopLog();
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] { return IconBox(desktop_.Screenshot(true), *velmora) != unselected; }, 5s))
        << "the icon of the running program is not drawn selected";

    // While it runs, opening the icon again starts no second copy (which would end both).
    ASSERT_EQ(Xdotool(doubleClick).exitCode, 0);
    for (int poll = 0; poll < 5; ++poll) {
      ASSERT_EQ(brokers(), 1) << "poll " << poll;
      std::this_thread::sleep_for(200ms);
    }
    // Ended by the Exchange's Kill, the program can be started again from its icon.
    ASSERT_EQ(desktop_.Workbench({"exchange", "kill", "Velmora"}).exitCode, 0);
    ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return brokers() == 0; }, 10s));
    EXPECT_TRUE(DesktopHarness::WaitUntil(
        [&] { return IconBox(desktop_.Screenshot(true), *velmora) == unselected; }, 5s))
        << "the icon stays selected after its program ended";
  }
  EXPECT_TRUE(desktop_.ScreenshotsEqual());
}

struct PictureCase {
  const char* name;
  int scale;
  std::vector<std::string> environment;
};

void PrintTo(const PictureCase& picture, std::ostream* out) {
  *out << picture.name;
}

class DesktopWindowPicture : public DesktopWindowInput,
                             public testing::WithParamInterface<PictureCase> {};

// Only what changed is sent to the window, so a change that were skipped would stay wrong on it
// for good: the window is compared with the live screen, pixel for pixel, after each kind of
// change.
TEST_P(DesktopWindowPicture, ShowsExactlyTheLiveScreen) {
  ASSERT_TRUE(Open(GetParam().scale, GetParam().environment));
  EXPECT_TRUE(WaitForTheLiveScreen()) << "as first drawn; " << desktop_.DesktopLog();

  const std::optional<ListedWindow> notes = WindowById(desktop_.Windows(), 2);
  ASSERT_TRUE(notes);
  ASSERT_EQ(desktop_
                .Workbench({"window", "move", "2", std::to_string(notes->x + 37),
                            std::to_string(notes->y + 11)})
                .exitCode,
            0);
  EXPECT_TRUE(WaitForTheLiveScreen()) << "after a window moved";

  // A pen that gets its colour after its pixels were shown, as a program's shared pen does:
  // pixels in a free entry of the colour map, then the entry given a colour.
  host::Machine& machine = *desktop_.machine();
  constexpr int kPen = 255;
  const desktop::Rect block{4, 180, 12, 9};
  for (int y = block.y; y < block.y + block.height; ++y) {
    const size_t offset = static_cast<size_t>(y) * machine.width() + block.x;
    std::fill_n(machine.live() + offset, block.width, kPen);
    machine.MarkChangedSpan(offset, block.width);
  }
  EXPECT_TRUE(WaitForTheLiveScreen()) << "with pixels in a pen without a colour";
  {
    host::RegistryGuard guard(machine.header());
    machine.header().pens[kPen].rgb4 = 0xF0F;
  }
  EXPECT_TRUE(WaitForTheLiveScreen()) << "after the pen got its colour";
  const XwdPicture recoloured = WindowPicture();
  ASSERT_FALSE(recoloured.empty());
  EXPECT_EQ(recoloured.At(block.x * scale_, block.y * scale_), 0xFF00FFu);
  for (int y = block.y; y < block.y + block.height; ++y) {
    const size_t offset = static_cast<size_t>(y) * machine.width() + block.x;
    std::copy_n(machine.reference() + offset, block.width, machine.live() + offset);
    machine.MarkChangedSpan(offset, block.width);
  }

  // While a program draws, slowly enough for the screen to hold still now and then: Velmora
  // with pens it obtains now.
  const pid_t velmora =
      desktop_.StartUntilActive(desktop_.PrepareProgram("velmora", {"FRAMES=2"}), "Velmora");
  ASSERT_GT(velmora, 0);
  ASSERT_TRUE(desktop_.WaitForDrawing());
  for (int look = 0; look < 3; ++look) {
    EXPECT_TRUE(WaitForTheLiveScreen()) << "while Velmora draws, look " << look;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DesktopWindowPicture,
    testing::Values(PictureCase{"Scale1", 1, {}}, PictureCase{"Scale2", 2, {}},
                    // The texture presenter, on the virtual display's software OpenGL.
                    PictureCase{"Scale2Texture", 2, {"SDL_RENDER_DRIVER=opengl"}}),
    [](const testing::TestParamInfo<PictureCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopWindowInput, AResizedWindowKeepsTheAspectAndTheMouseFollows) {
  ASSERT_TRUE(Open(1));
  // 700 x 500 holds the 320 x 200 screen twice over, with bars of 30 and 50 pixels.
  ASSERT_EQ(Xdotool({"windowsize", "--sync", window_, "700", "500"}).exitCode, 0);
  EXPECT_TRUE(WaitForTheLiveScreen(30, 50, 2)) << desktop_.DesktopLog();
  const std::vector<ListedWindow> windows = desktop_.Windows();
  const std::optional<ListedWindow> back = WindowById(windows, windows.back().id);
  ASSERT_TRUE(back);
  const auto point = UncoveredPoint(windows, *back, false);
  ASSERT_TRUE(point);
  ASSERT_EQ(Xdotool({"mousemove", "--window", window_, std::to_string(30 + point->first * 2 + 1),
                     std::to_string(50 + point->second * 2 + 1), "click", "1"})
                .exitCode,
            0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        const std::vector<ListedWindow> now = desktop_.Windows();
        return !now.empty() && now.front().id == back->id;
      },
      5s))
      << "a click at screen point " << point->first << "," << point->second
      << " did not raise window " << back->id;
}

TEST(DesktopWindow, AScaleThatDoesNotFitTheDisplayIsLowered) {
  VirtualDisplay display;
  VirtualDisplay::Options small;
  small.screen = "800x600x24";
  if (!display.Start(small)) GTEST_SKIP() << "no Xvfb on this machine";
  DesktopHarness desktop;
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"};
  ASSERT_TRUE(desktop.Start({"--size", "320x200", "--scale", "8"}, options));
  const CommandResult found =
      display.Xdotool({"search", "--sync", "--onlyvisible", "--name",
                       "^Workbench - " + desktop.name() + "$", "getwindowgeometry", "--shell"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find("WIDTH=640\n"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("HEIGHT=400\n"), std::string::npos) << found.out;
  const std::string log = desktop.DesktopLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("--scale 8 does not fit"), std::string::npos) << log;
  EXPECT_NE(log.find("using --scale 2"), std::string::npos) << log;
}

}  // namespace

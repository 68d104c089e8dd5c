// `workbench run --root` on a virtual X display with real X client windows (made here with
// Xlib and moved with xdotool, as a user's window manager would move them): snow settles on
// their top edges, what the programs draw shows on the root window and never over a window, and
// when the desktop ends the root window is what it was before, pixel for pixel. Also the X side
// alone: the top-level windows it follows through the root's events against the server's own
// account of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "desktop/mirror/mirror_scene.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/root_desktop.h"
#include "tests/support/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status) would change the names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// The mapped windows that draw, front first, at their outer frames, as the server tells them.
std::vector<desktop::Rect> FramesOnServer(Client& client, std::vector<Window>* ids) {
  std::vector<desktop::Rect> frames;
  ids->clear();
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(client.display(), client.root(), &rootReturn, &parent, &children, &count)) {
    return frames;
  }
  for (unsigned int i = count; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(client.display(), children[i], &a)) continue;
    if (a.map_state == IsUnmapped || a.c_class == InputOnly) continue;
    frames.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
    ids->push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return frames;
}

std::vector<desktop::Rect> FramesFollowed(const XSide& root, std::vector<Window>* ids) {
  std::vector<desktop::Rect> frames;
  ids->clear();
  for (const host::WindowSlot& w : root.windows()) {
    frames.push_back({w.x, w.y, w.width, w.height});
    ids->push_back(static_cast<Window>(w.id));
  }
  return frames;
}

bool SameFrames(const std::vector<desktop::Rect>& a, const std::vector<desktop::Rect>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
    return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
  });
}

class XWindowsFollowing : public RootOnDisplay {
 protected:
  // Waits until the windows followed are the server's, in the same order.
  testing::AssertionResult FollowsTheServer(const std::string& after) {
    std::vector<desktop::Rect> server, followed;
    std::vector<Window> serverIds, followedIds;
    const bool same = DesktopHarness::WaitUntil(
        [&] {
          root_->Poll();
          server = FramesOnServer(*client_, &serverIds);
          followed = FramesFollowed(*root_, &followedIds);
          return serverIds == followedIds && SameFrames(server, followed);
        },
        5s);
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "after " << after << ": the server has " << server.size()
                                       << " windows, " << followed.size() << " followed";
  }
};

TEST_F(XWindowsFollowing, EachKindOfChange) {
  EXPECT_EQ(root_->width(), 1280);
  EXPECT_EQ(root_->height(), 1024);
  Display* d = client_->display();
  const Window a = client_->Open(10, 20, 100, 50, "a");
  const Window b = client_->Open(50, 40, 80, 60, "b");
  ASSERT_TRUE(FollowsTheServer("two windows"));
  EXPECT_STREQ(root_->windows()[0].title, "b");
  EXPECT_EQ(root_->windows()[1].width, 102) << "the border belongs to the frame";

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  Window frame = 0;
  const Step steps[] = {
      {"a move", [&] { XMoveWindow(d, a, 200, 300); }},
      {"a resize", [&] { XResizeWindow(d, a, 30, 40); }},
      {"a wider border", [&] { XSetWindowBorderWidth(d, a, 5); }},
      {"a raise", [&] { XRaiseWindow(d, a); }},
      {"a lower", [&] { XLowerWindow(d, a); }},
      {"a restack above a sibling",
       [&] {
         XWindowChanges changes = {};
         changes.sibling = b;
         changes.stack_mode = Above;
         XConfigureWindow(d, a, CWSibling | CWStackMode, &changes);
       }},
      {"a circulation", [&] { XCirculateSubwindowsUp(d, client_->root()); }},
      {"an unmap", [&] { XUnmapWindow(d, b); }},
      {"a map", [&] { XMapWindow(d, b); }},
      {"a window without output",
       [&] {
         XSetWindowAttributes attributes = {};
         const Window input = XCreateWindow(d, client_->root(), 0, 0, 500, 500, 0, 0, InputOnly,
                                            CopyFromParent, 0, &attributes);
         XMapWindow(d, input);
       }},
      {"a frame that takes a in, as a window manager does",
       [&] {
         frame = client_->Open(100, 100, 150, 120, "", 0x444444);
         XReparentWindow(d, a, frame, 5, 20);
       }},
      {"a window given back to the root", [&] { XReparentWindow(d, a, client_->root(), 7, 9); }},
      {"a destroy", [&] { XDestroyWindow(d, frame); }},
  };
  for (const Step& step : steps) {
    step.change();
    client_->Sync();
    ASSERT_TRUE(FollowsTheServer(step.name));
  }
  EXPECT_TRUE(std::any_of(root_->windows().begin(), root_->windows().end(),
                          [](const host::WindowSlot& w) { return std::string(w.title) == "a"; }));
}

TEST_F(XWindowsFollowing, ManyChangesBetweenTwoLooks) {
  Display* d = client_->display();
  std::mt19937 random(13);
  std::vector<Window> windows;
  for (int round = 0; round < 20; ++round) {
    // A burst of changes the follower sees only after all of them, windows made and destroyed
    // within one burst among them.
    for (int change = 0; change < 25; ++change) {
      const int kind = static_cast<int>(random() % 6);
      if (windows.empty() || kind == 0) {
        windows.push_back(client_->Open(static_cast<int>(random() % 300),
                                        static_cast<int>(random() % 300), 20, 20, "w"));
        continue;
      }
      const Window w = windows[random() % windows.size()];
      if (kind == 1) XMoveWindow(d, w, static_cast<int>(random() % 400), 7);
      if (kind == 2) XRaiseWindow(d, w);
      if (kind == 3) XLowerWindow(d, w);
      if (kind == 4) XUnmapWindow(d, w);
      if (kind == 5) {
        XDestroyWindow(d, w);
        std::erase(windows, w);
      }
    }
    client_->Sync();
    ASSERT_TRUE(FollowsTheServer("round " + std::to_string(round)));
  }
}

TEST_F(XWindowsFollowing, ALostServerEndsTheConnectionQuietly) {
  client_.reset();
  display_.server().End(5s);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        root_->Poll();
        return root_->lost();
      },
      5s));
  root_->Sync();  // does nothing, and does not end the process
}

TEST_F(RootDesktop, SnowRestsOnARealWindowAndMovingTheWindowGivesItsPixelsBack) {
  // The window's outer frame: 40..241 across, its top edge on row 60.
  const Window window = client_->Open(40, 60, 200, 80, "logo");
  const desktop::Rect frame{40, 60, 202, 82};
  const XwdPicture before = SettledPicture();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(StartDesktop());
  const std::string frissel = desktop_.PrepareProgram(
      "frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "CHECK_STICK=5", "WIND=0"});
  ASSERT_GT(desktop_.StartUntilActive(frissel, "Frissel"), 0);

  // Flakes come to rest in the row above the window's top edge.
  const desktop::Rect restRow{frame.x, frame.y - 1, frame.width, 1};
  std::vector<std::pair<int, int>> resting;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        resting = ProgramPixels(restRow);
        return resting.size() >= 3;
      },
      40s))
      << "no snow on the window's top edge; " << desktop_.DesktopLog();
  const uint8_t snowPen = LivePen(resting[0].first, resting[0].second);
  const uint32_t snow = PenColour(snowPen);
  XwdPicture shown;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        shown = display_.Picture();
        return std::any_of(resting.begin(), resting.end(), [&](const auto& p) {
          return LivePen(p.first, p.second) == snowPen && shown.At(p.first, p.second) == snow;
        });
      },
      10s))
      << "the resting snow does not show on the display";
  EXPECT_TRUE(AreaAsBefore(shown, before, frame)) << "snow drawn over the window";

  // Moved down and away, the window leaves the snow without a hold: the flakes fall on, and the
  // root shows its own pattern again where they rested.
  ASSERT_EQ(Xdotool({"windowmove", std::to_string(window), "40", "150"}).exitCode, 0);
  ASSERT_TRUE(WaitForWindowAt(window, 40, 150));
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        shown = display_.Picture();
        return std::all_of(resting.begin(), resting.end(), [&](const auto& p) {
          return shown.At(p.first, p.second) == before.At(p.first, p.second);
        });
      },
      20s))
      << "snow left on the display where the window was";

  // Back in its place, and the desktop ends: the root is as it was, pixel for pixel.
  ASSERT_EQ(Xdotool({"windowmove", std::to_string(window), "40", "60"}).exitCode, 0);
  ASSERT_TRUE(WaitForWindowAt(window, 40, 60));
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

TEST_F(RootDesktop, UnderAWindowManagerTheFramesAreTheWindows) {
  const std::string twm = FindExecutable("twm");
  if (twm.empty()) GTEST_SKIP() << "no twm on this machine";
  // twm with a font every X server has, placing windows where they ask to be.
  const std::string rc = desktop_.workDir() + "/twmrc";
  ASSERT_TRUE(WriteFileText(
      rc,
      "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
      "IconFont \"fixed\"\nIconManagerFont \"fixed\"\nBorderWidth 3\nUsePPosition \"on\"\n"));
  CommandOptions options;
  options.environment = {"DISPLAY=" + display_.name()};
  ChildProcess manager({twm, "-f", rc}, options, desktop_.workDir() + "/twm.log");
  const Window client = client_->Open(40, 60, 200, 80, "managed");
  Window frame = 0;
  ASSERT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(client_->display(), client, &rootReturn, &parent, &children, &count)) {
          return false;
        }
        if (children != nullptr) XFree(children);
        frame = parent;
        return parent != client_->root();
      },
      10s))
      << "twm did not take the window: " << ReadFileText(desktop_.workDir() + "/twm.log");
  int clientX = 0, clientY = 0;
  Window child = 0;
  XTranslateCoordinates(client_->display(), client, client_->root(), 0, 0, &clientX, &clientY,
                        &child);
  const XwdPicture before = SettledPicture();
  ASSERT_TRUE(StartDesktop());

  // The window listed is twm's frame round the client, its title bar included, by the client's
  // name.
  const std::vector<ListedWindow> windows = desktop_.Windows();
  ASSERT_EQ(windows.size(), 1u);
  const ListedWindow& listed = windows[0];
  EXPECT_EQ(static_cast<Window>(listed.id), frame);
  EXPECT_EQ(listed.title, "managed");
  EXPECT_TRUE(listed.Contains(clientX, clientY) && listed.Contains(clientX + 199, clientY + 79));
  EXPECT_LT(listed.y + 10, clientY) << "no title bar above the client";

  const std::string frissel =
      desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "WIND=0"});
  ASSERT_GT(desktop_.StartUntilActive(frissel, "Frissel"), 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return ProgramPixels({listed.x, listed.y - 1, listed.width, 1}).size() >= 3;
      },
      40s))
      << "no snow on the frame's top edge";
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

TEST_F(RootDesktop, AWindowAcrossTheTopIsNeverTakenForTheBackdrop) {
  // A panel over the whole top of the screen, the row the programs read included.
  client_->Open(0, 0, kScreenWidth - 2, 28, "panel", 0x202020);
  client_->Open(60, 120, 150, 60, "editor");
  const XwdPicture before = SettledPicture();
  ASSERT_TRUE(StartDesktop());
  pid_t velmora = 0, frissel = 0;
  ASSERT_TRUE(StartBothPrograms(&velmora, &frissel));
  ASSERT_TRUE(desktop_.WaitForDrawing());
  const desktop::Rect panel{0, 0, kScreenWidth, 30};
  for (int look = 0; look < 5; ++look) {
    const desktop::PenPicture live = desktop_.Screenshot();
    const desktop::PenPicture reference = desktop_.Screenshot(true);
    ASSERT_EQ(reference.At(10, 1), desktop::kBackdropPen);
    ASSERT_EQ(reference.At(10, 2), desktop::kMirrorFillPen);
    ASSERT_TRUE(ChangesOnlyOnBackground(live, reference, desktop::kBackdropPen));
    const XwdPicture shown = display_.Picture();
    ASSERT_TRUE(AreaAsBefore(shown, before, panel));
    ASSERT_TRUE(AreaAsBefore(shown, before, {60, 120, 152, 62}));
  }
  EXPECT_GT(CountDifferences(desktop_.Screenshot(), desktop_.Screenshot(true)), 0u);
}

struct Ending {
  const char* name;
  int signal;        // 0: `workbench quit`, unless cut
  bool cut = false;  // another process cuts the segment short (desktop and programs end)
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class RootDesktopEnding : public RootDesktop, public testing::WithParamInterface<Ending> {};

TEST_P(RootDesktopEnding, GivesEveryPixelBack) {
  XwdPicture before;
  pid_t velmora = 0, frissel = 0;
  ASSERT_TRUE(DrawingOverTwoWindows(&before, &velmora, &frissel));
  if (GetParam().cut) {
    ASSERT_TRUE(desktop_.CutMachine(4096));
  } else if (GetParam().signal == 0) {
    ASSERT_TRUE(desktop_.Quit());
  } else {
    kill(desktop_.desktopPid(), GetParam().signal);
  }
  if (GetParam().cut || GetParam().signal != 0) {
    EXPECT_EQ(desktop_.WaitForExit(desktop_.desktopPid(), 15s), GetParam().cut ? 1 : 0)
        << desktop_.DesktopLog();
  }
  // Told to quit by the desktop, they end on their own; after a cut, one may end as it meets
  // the cut, saying so.
  for (const pid_t pid : {velmora, frissel}) {
    const std::optional<int> code = desktop_.WaitForExit(pid, 10s);
    EXPECT_TRUE(code == 0 || (GetParam().cut && code == 1)) << desktop_.ProgramLog(pid);
  }
  EXPECT_TRUE(RootAsBefore(before));
}

INSTANTIATE_TEST_SUITE_P(Endings, RootDesktopEnding,
                         testing::Values(Ending{"Quit", 0}, Ending{"Interrupt", SIGINT},
                                         Ending{"Terminate", SIGTERM},
                                         Ending{"SegmentCutShort", 0, true}),
                         [](const testing::TestParamInfo<Ending>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(RootDesktop, TheDisplayGoingAwayEndsTheDesktopAndItsPrograms) {
  client_->Open(30, 100, 120, 50, "one");
  ASSERT_TRUE(StartDesktop());
  const pid_t frissel =
      desktop_.StartUntilActive(desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1"}), "Frissel");
  ASSERT_GT(frissel, 0);
  client_.reset();
  display_.server().End(5s);
  EXPECT_EQ(desktop_.WaitForExit(desktop_.desktopPid(), 15s), 0) << desktop_.DesktopLog();
  EXPECT_EQ(desktop_.WaitForExit(frissel, 10s), 0);
  const std::string log = AfterTheWayLine(desktop_.DesktopLog());
  EXPECT_NE(log.find("went away"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(RootDesktop, ToolsOnTheMirror) {
  const Window back = client_->Open(30, 100, 120, 50, "back");
  const Window front = client_->Open(100, 130, 150, 70, "front");
  ASSERT_TRUE(StartDesktop());
  std::vector<ListedWindow> windows = desktop_.Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(static_cast<Window>(windows[0].id), front);
  EXPECT_EQ(windows[0].title, "front");
  EXPECT_EQ(windows[1].x, 30);
  EXPECT_EQ(windows[1].width, 122);

  // What the mouse tools do belongs to the display's own window manager.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"window", "move", std::to_string(back), "0", "0"},
        std::vector<std::string>{"window", "front", std::to_string(back)},
        std::vector<std::string>{"window", "back", std::to_string(front)}}) {
    const CommandResult refused = desktop_.Workbench(args);
    EXPECT_EQ(refused.exitCode, 1) << args[1];
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("does not apply"), std::string::npos) << refused.err;
  }
  ASSERT_EQ(Xdotool({"windowraise", std::to_string(back)}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        windows = desktop_.Windows();
        return !windows.empty() && static_cast<Window>(windows[0].id) == back;
      },
      5s));

  const desktop::PenPicture reference = desktop_.Screenshot(true);
  ASSERT_EQ(reference.width, kScreenWidth);
  EXPECT_EQ(reference.At(30, 100), desktop::kMirrorEdgePen);
  EXPECT_EQ(reference.At(140, 140), desktop::kMirrorFillPen);  // both are there: back's inside
  EXPECT_EQ(reference.At(151, 140), desktop::kMirrorEdgePen);
  EXPECT_EQ(reference.At(5, 200), desktop::kBackdropPen);
  const std::string gif = desktop_.workDir() + "/mirror.gif";
  ASSERT_EQ(desktop_.Workbench({"record", gif, "--seconds", "1", "--fps", "5"}).exitCode, 0);
  EXPECT_EQ(ReadFileText(gif).substr(0, 6), "GIF89a");

  // A requester cannot show on the display: the desktop says once that it is open.
  const pid_t failing = desktop_.StartProgram(desktop_.PrepareProgram("velmora", {}),
                                              {"WORKBENCH_MISSING=layers.library"});
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] { return desktop_.DesktopLog().find("failed to open libraries") != std::string::npos; },
      10s))
      << desktop_.DesktopLog();
  ASSERT_EQ(desktop_.Workbench({"requester", "answer"}).exitCode, 0);
  EXPECT_EQ(desktop_.WaitForExit(failing, 10s), 0);
  const std::string log = AfterTheWayLine(desktop_.DesktopLog());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_TRUE(desktop_.Quit());
}

TEST(RootDesktopWithoutDisplay, SaysSoInOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    int exitCode;  // 3: nothing to show on at all, as for a window that cannot open
  };
  const Case cases[] = {
      {"no DISPLAY", {}, 3},
      {"a display nobody serves", {"DISPLAY=:239"}, 1},
  };
  for (const Case& c : cases) {
    DesktopHarness desktop;
    CommandOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.environment = c.environment;
    options.bound = 10s;
    const CommandResult result =
        desktop.Run({DesktopHarness::BinDir() + "/workbench", "run", "--root"}, options);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("display"), std::string::npos) << result.err;
  }
  DesktopHarness desktop;
  const CommandResult mixed = desktop.Run(
      {DesktopHarness::BinDir() + "/workbench", "run", "--root", "--size", "320x200"}, 10s);
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_NE(mixed.err.find("--size does not go with --root"), std::string::npos) << mixed.err;
}

}  // namespace

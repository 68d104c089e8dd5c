// The windows of `workbench run --root` under a window manager that offers its stacking list
// (openbox): its clients in its order, each at the frame the manager drew round it; docks count,
// desktop windows and windows the desktop is told to ignore do not; without a manager, the
// root's children again.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/root_desktop.h"

// Last: Xlib's macros (None, Bool, Status) would change the names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

struct Listed {
  Window id;
  desktop::Rect frame;
  bool operator==(const Listed& other) const {
    return id == other.id && frame.x == other.frame.x && frame.y == other.frame.y &&
           frame.width == other.frame.width && frame.height == other.frame.height;
  }
};

// The root's child that holds the window, and its outer frame: the manager's frame round it.
Listed FrameOf(Display* display, Window window) {
  Window top = window, rootReturn = 0, parent = 0;
  while (true) {
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == rootReturn || parent == 0) break;
    top = parent;
  }
  XWindowAttributes a;
  XGetWindowAttributes(display, top, &a);
  return {window, {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width}};
}

// Whether the window manager has put the window into a frame of its own.
bool IsFramed(Display* display, Window window) {
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return false;
  if (children != nullptr) XFree(children);
  return parent != rootReturn && parent != 0;
}

class RootUnderOpenbox : public RootOnDisplay {
 protected:
  void SetUp() override {
    RootOnDisplay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!StartOpenbox(display_.name(), folder_.path().string(), &manager_)) {
      GTEST_SKIP() << "no openbox on this machine";
    }
  }

  // The clients the manager lists, front first, that show and are no desktop windows, each at
  // its frame window's outer geometry: what the mirror should follow.
  std::vector<Listed> ServerAccount(const std::vector<Window>& ignored) {
    Display* d = client_->display();
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
    const Atom desktopType = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Listed> account;
    if (XGetWindowProperty(d, client_->root(), list, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success) {
      return account;
    }
    const std::vector<Window> ids(reinterpret_cast<unsigned long*>(data),
                                  reinterpret_cast<unsigned long*>(data) + count);
    if (data != nullptr) XFree(data);
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, *id, &a) || a.map_state != IsViewable) continue;
      if (std::find(ignored.begin(), ignored.end(), *id) != ignored.end()) continue;
      unsigned char* types = nullptr;
      unsigned long typeCount = 0;
      XGetWindowProperty(d, *id, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                         XA_ATOM, &type, &format, &typeCount, &after, &types);
      const auto* atoms = reinterpret_cast<unsigned long*>(types);
      const bool isDesktop =
          types != nullptr && std::find(atoms, atoms + typeCount, desktopType) != atoms + typeCount;
      if (types != nullptr) XFree(types);
      if (!isDesktop) account.push_back(FrameOf(d, *id));
    }
    return account;
  }

  std::vector<Listed> Followed() {
    std::vector<Listed> followed;
    for (const host::WindowSlot& w : root_->windows()) {
      followed.push_back({static_cast<Window>(w.id), {w.x, w.y, w.width, w.height}});
    }
    return followed;
  }

  // Waits until the manager shows that many clients and the mirror follows them.
  testing::AssertionResult FollowsTheManager(const std::string& after, size_t shown,
                                             const std::vector<Window>& ignored = {}) {
    std::vector<Listed> account, followed;
    const bool same = DesktopHarness::WaitUntil(
        [&] {
          root_->Poll();
          account = ServerAccount(ignored);
          followed = Followed();
          return root_->FollowsStackingList() && account.size() == shown && account == followed;
        },
        5s);
    if (same) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "after " << after << ": the manager lists";
    for (const Listed& l : account) failure << " " << l.id << "@" << l.frame.x << "," << l.frame.y;
    failure << "; followed";
    for (const Listed& l : followed) failure << " " << l.id << "@" << l.frame.x << "," << l.frame.y;
    return failure;
  }

  bool Followed(Window id) {
    const std::vector<Listed> followed = Followed();
    return std::any_of(followed.begin(), followed.end(),
                       [&](const Listed& l) { return l.id == id; });
  }

  TempFolder folder_{"openbox-home"};
  ChildProcess manager_;
};

TEST_F(RootUnderOpenbox, TheManagersClientsAtTheirFramesInItsOrder) {
  Display* d = client_->display();
  const Window a = client_->Open(10, 20, 200, 100, "a");
  const Window b = client_->Open(300, 200, 150, 120, "b");
  const Window dock = client_->Make(0, 0, 1280, 24, "panel");
  SetWindowType(d, dock, "DOCK");
  XMapWindow(d, dock);
  const Window backdrop = client_->Make(0, 0, 1280, 1024, "desktop");
  SetWindowType(d, backdrop, "DESKTOP");
  XMapWindow(d, backdrop);
  XSetWindowAttributes popupAttributes = {};
  popupAttributes.override_redirect = True;
  const Window popup =
      XCreateWindow(d, client_->root(), 600, 600, 80, 80, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect, &popupAttributes);
  XMapWindow(d, popup);
  client_->Sync();
  ASSERT_TRUE(FollowsTheManager("the first windows", 3));
  EXPECT_TRUE(Followed(dock)) << "a dock is a window snow rests on";
  EXPECT_FALSE(Followed(backdrop)) << "a desktop window is the backdrop";
  EXPECT_FALSE(Followed(popup)) << "a window the manager does not list";
  const host::WindowSlot* listedA = nullptr;
  for (const host::WindowSlot& w : root_->windows()) {
    if (static_cast<Window>(w.id) == a) listedA = &w;
  }
  ASSERT_NE(listedA, nullptr);
  EXPECT_STREQ(listedA->title, "a");
  int clientX = 0, clientY = 0;
  Window child = 0;
  XTranslateCoordinates(d, a, client_->root(), 0, 0, &clientX, &clientY, &child);
  EXPECT_LT(listedA->y + 5, clientY) << "the frame holds the title bar above the client";

  struct Step {
    const char* name;
    std::vector<std::string> xdotool;
    size_t shown;  // clients that show after it
  };
  const Step steps[] = {
      {"a move", {"windowmove", std::to_string(a), "400", "300"}, 3},
      {"a raise", {"windowraise", std::to_string(b)}, 3},
      {"a resize", {"windowsize", std::to_string(a), "120", "90"}, 3},
      {"a minimise", {"windowminimize", std::to_string(b)}, 2},
      {"a map", {"windowmap", std::to_string(b)}, 3},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(display_.Xdotool(step.xdotool).exitCode, 0) << step.name;
    ASSERT_TRUE(FollowsTheManager(step.name, step.shown));
  }
  root_->IgnoreWindows({b});
  ASSERT_TRUE(FollowsTheManager("b ignored", 2, {b}));
  root_->IgnoreWindows({});
  XDestroyWindow(d, a);
  client_->Sync();
  ASSERT_TRUE(FollowsTheManager("a destroy", 2));
  EXPECT_FALSE(Followed(a));

  // The manager gone, the windows are the root's children again.
  manager_.End(5s);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        root_->Poll();
        return !root_->FollowsStackingList() && Followed(b) && Followed(dock) && Followed(popup) &&
               !Followed(backdrop);
      },
      10s));
}

// A file manager's desktop window is one of the manager's clients and never drawn on: the sink
// draws on a shaped window of its own just above it, which the window source leaves out, and
// hears when a window over it goes and the server exposes what it had drawn.
TEST_F(RootUnderOpenbox, OverADesktopWindowTheSinkDrawsOnAWindowOfItsOwn) {
  Display* d = client_->display();
  const Window backdrop = client_->Make(0, 0, 1280, 1024, "desktop");
  SetWindowType(d, backdrop, "DESKTOP");
  XMapWindow(d, backdrop);
  client_->Sync();
  // The sink looks for the desktop window once, at its start: only after openbox framed it.
  ASSERT_TRUE(DesktopHarness::WaitUntil([&] { return IsFramed(d, backdrop); }, 10s));
  ASSERT_TRUE(FollowsTheManager("a desktop window", 0));
  std::string error;
  XSide drawing;  // made now, so that it finds the desktop window
  drawing.connection = desktop::XConnection::Open(&error);
  ASSERT_TRUE(drawing.connection) << error;
  drawing.sink = std::make_unique<desktop::XPixelSink>(drawing.connection);
  ASSERT_NE(drawing.sink->way().find("just above the desktop window"), std::string::npos)
      << drawing.sink->way();
  drawing.source = std::make_unique<desktop::XWindowSource>(drawing.connection);
  drawing.Poll();
  ASSERT_TRUE(drawing.FollowsStackingList());
  EXPECT_TRUE(drawing.windows().empty()) << "the desktop's own window or the desktop window listed";

  // Its window lies above the desktop window's frame: the backdrop's windows are the desktop
  // window, its frame and the sink's own, in that order.
  const std::vector<Window>& own = drawing.connection->backdropWindows();
  ASSERT_EQ(own.size(), 3u);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(d, client_->root(), &rootReturn, &parent, &children, &count));
  const std::vector<Window> stack(children, children + count);
  if (children != nullptr) XFree(children);
  const auto ownAt = std::find(stack.begin(), stack.end(), own.back());
  const auto desktopAt = std::find(stack.begin(), stack.end(), own[1]);
  ASSERT_NE(ownAt, stack.end());
  ASSERT_NE(desktopAt, stack.end());
  EXPECT_LT(desktopAt, ownAt) << "the desktop's own window below the desktop window";

  desktop::PixelBatch batch;
  for (int16_t y = 20; y < 60; ++y) batch.fills[1].push_back({10, y, 30});
  batch.pens = {1};
  const uint16_t palette[256] = {0x000, 0xFFF};
  drawing.sink->Send(batch, palette);
  drawing.Sync();
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  const Window over = XCreateWindow(d, client_->root(), 0, 0, 100, 100, 0, CopyFromParent,
                                    InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(d, over);
  XDestroyWindow(d, over);
  client_->Sync();
  int exposedPixels = 0;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        drawing.Poll();
        for (const desktop::Rect& area : drawing.sink->TakeExposed()) {
          exposedPixels += area.width * area.height;
        }
        return exposedPixels >= 30 * 40;
      },
      5s))
      << exposedPixels << " pixels exposed";
}

// The sink names the one that draws the new way as a desktop window and a compositing manager
// come and go.
TEST_F(RootUnderOpenbox, TheSinkFollowsDesktopWindowsAndCompositors) {
  std::string error;
  XSide drawing;
  drawing.connection = desktop::XConnection::Open(&error);
  ASSERT_TRUE(drawing.connection) << error;
  drawing.sink = std::make_unique<desktop::XPixelSink>(drawing.connection);
  drawing.source = std::make_unique<desktop::XWindowSource>(drawing.connection);
  ASSERT_EQ(drawing.sink->way().rfind("drawing on the root window", 0), 0u);
  std::shared_ptr<desktop::PixelSink> sink;
  desktop::PixelSink* current = drawing.sink.get();
  // Waits for the sink that replaces the current one, and takes it.
  const auto next = [&](const char* way) -> testing::AssertionResult {
    std::shared_ptr<desktop::PixelSink> found;
    DesktopHarness::WaitUntil(
        [&] {
          drawing.Poll();
          return (found = current->Successor()) != nullptr;
        },
        5s);
    if (!found) return testing::AssertionFailure() << "no new sink for " << way;
    sink = found;
    current = sink.get();
    if (sink->way().find(way) == std::string::npos) {
      return testing::AssertionFailure() << sink->way();
    }
    return testing::AssertionSuccess();
  };

  Display* d = client_->display();
  const Window backdrop = client_->Make(0, 0, 1280, 1024, "desktop");
  SetWindowType(d, backdrop, "DESKTOP");
  XMapWindow(d, backdrop);
  client_->Sync();
  ASSERT_TRUE(next("just above the desktop window"));
  if (!FindExecutable("xcompmgr").empty()) {
    CommandOptions options;
    options.environment = {"DISPLAY=" + display_.name()};
    ChildProcess compositor({"xcompmgr"}, options);
    EXPECT_TRUE(next("transparent but for the programs' pixels"));
    compositor.End(5s);
    EXPECT_TRUE(next("just above the desktop window"));
  }
  XUnmapWindow(d, backdrop);
  client_->Sync();
  EXPECT_TRUE(next("drawing on the root window"));
  drawing.Poll();
  EXPECT_EQ(current->Successor(), nullptr) << "a new sink though nothing changed";
}

TEST_F(RootDesktop, UnderOpenboxSnowRestsOnTheFrameTheManagerDrew) {
  TempFolder home("openbox-home");
  ChildProcess manager;
  if (!StartOpenbox(display_.name(), home.path().string(), &manager)) {
    GTEST_SKIP() << "no openbox on this machine";
  }
  const Window window = client_->Open(60, 90, 180, 80, "managed");
  ASSERT_EQ(Xdotool({"windowmove", "--sync", std::to_string(window), "60", "90"}).exitCode, 0);
  const XwdPicture before = SettledPicture();
  ASSERT_TRUE(StartDesktop());
  const std::vector<ListedWindow> windows = desktop_.Windows();
  ASSERT_EQ(windows.size(), 1u);
  const ListedWindow& listed = windows[0];
  EXPECT_EQ(static_cast<Window>(listed.id), window);
  EXPECT_EQ(listed.title, "managed");
  int clientX = 0, clientY = 0;
  Window child = 0;
  XTranslateCoordinates(client_->display(), window, client_->root(), 0, 0, &clientX, &clientY,
                        &child);
  const desktop::Rect inside{clientX, clientY, 180, 80};
  EXPECT_TRUE(listed.Contains(inside.x, inside.y) &&
              listed.Contains(inside.x + inside.width - 1, inside.y + inside.height - 1));
  EXPECT_LT(listed.y, inside.y) << "no title bar above the client";

  const std::string frissel =
      desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "WIND=0"});
  ASSERT_GT(desktop_.StartUntilActive(frissel, "Frissel"), 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        return ProgramPixels({listed.x, listed.y - 1, listed.width, 1}).size() >= 3;
      },
      40s))
      << "no snow on the frame's top edge";
  EXPECT_TRUE(AreaAsBefore(display_.Picture(), before, inside)) << "snow drawn in the client";
  ASSERT_TRUE(desktop_.Quit());
  EXPECT_TRUE(RootAsBefore(before));
}

}  // namespace

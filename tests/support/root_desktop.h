// What the tests of `workbench run --root` share: an X client that makes windows as applications
// do, and a fixture with the desktop on a virtual display of 320 x 240 whose root has a pattern
// for its background, so that a pixel given back is seen to be the pattern's own.
//
//   TEST_F(RootDesktop, ...) {
//     client_->Open(40, 60, 200, 80, "logo");
//     const XwdPicture before = SettledPicture();
//     ASSERT_TRUE(StartDesktop());
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mirror/real_desktop.h"
#include "desktop/screen/scene.h"
#include "desktop/x11/key_grabs.h"
#include "desktop/x11/x_connection.h"
#include "desktop/x11/x_pixel_sink.h"
#include "desktop/x11/x_windows.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status) would change the names in the headers above.
#include <X11/Xlib.h>

// A client of the display that makes and changes windows, as applications and a window manager
// do; every call waits until the server has carried it out.
class Client {
 public:
  explicit Client(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Client() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool ok() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }

  // A mapped window with a border of one pixel; its outer frame is 2 pixels larger each way.
  Window Open(int x, int y, int width, int height, const char* title,
              unsigned long colour = 0x3366CC, Window parent = 0);
  // The same, not mapped yet.
  Window Make(int x, int y, int width, int height, const char* title,
              unsigned long colour = 0x3366CC, Window parent = 0);
  Display* display() { return display_; }
  void Sync() { XSync(display_, False); }

 private:
  Display* display_;
};

uint32_t Rgb24(const desktop::Rgb& rgb);

// The screen once two pictures in a row agree (within bound): the clients, the window manager
// and any compositor have drawn.
XwdPicture SettledPicture(const VirtualDisplay& display, std::chrono::milliseconds bound);

// A root desktop's log after its first line, which says what it draws on: on a bare virtual
// display, the root window (a test failure when it says otherwise).
std::string AfterTheWayLine(const std::string& log);

// Starts openbox on the display (HOME in folder, its output in folder/openbox.log) and waits
// until it manages the screen; false, with the manager ended, when there is none or it did not
// come up.
bool StartOpenbox(const std::string& display, const std::string& folder, ChildProcess* manager);
// Sets a window's _NET_WM_WINDOW_TYPE ("DOCK", "DESKTOP", ...), as a client does before mapping.
void SetWindowType(Display* display, Window window, const char* type);

// The X back end alone: the connection and the roles made on it, as the mirror's refreshes
// poll them.
struct XSide {
  std::shared_ptr<desktop::XConnection> connection;
  std::unique_ptr<desktop::XPixelSink> sink;
  std::unique_ptr<desktop::XWindowSource> source;
  std::unique_ptr<desktop::XKeySource> keys;

  // What a refresh takes: the events, then the windows.
  void Poll() {
    connection->Dispatch();
    source->Poll("");
  }
  int width() const { return connection->width(); }
  int height() const { return connection->height(); }
  bool lost() const { return connection->lost(); }
  void Sync() { sink->Sync(); }
  const std::vector<host::WindowSlot>& windows() const { return source->windows(); }
  bool FollowsStackingList() const { return source->FollowsStackingList(); }
  void IgnoreWindows(std::vector<unsigned long> ids) { source->IgnoreWindows(std::move(ids)); }
  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) { keys->GrabHotkeys(hotkeys); }
  std::vector<host::InputKey> TakeKeys() { return keys->TakeKeys(); }
  std::vector<std::string> TakeNotes() { return keys->TakeNotes(); }
};

// The X back end alone (XSide) on a virtual display of 1280 x 1024, with a client beside it.
class RootOnDisplay : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  VirtualDisplay display_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<XSide> root_;
  std::string savedDisplay_;
};

class RootDesktop : public testing::Test {
 protected:
  static constexpr int kScreenWidth = 320, kScreenHeight = 240;

  void SetUp() override;
  // The virtual display's screen ("WxHxD"); kScreenWidth x kScreenHeight unless a fixture wants
  // another.
  virtual std::string Screen() const;
  // The virtual display's other arguments: a patterned root unless a fixture wants more.
  virtual std::vector<std::string> ServerArgs() const { return {"-retro"}; }

  testing::AssertionResult StartDesktop();
  // Velmora, and Frissel stepping every tick, both switched on.
  testing::AssertionResult StartBothPrograms(pid_t* velmora, pid_t* frissel);

  CommandResult Xdotool(const std::vector<std::string>& args) { return display_.Xdotool(args); }
  bool WaitForWindowAt(Window id, int x, int y);

  // Points where the live screen differs from the reference, read from the machine.
  std::vector<std::pair<int, int>> ProgramPixels(const desktop::Rect& area);
  uint8_t LivePen(int x, int y);
  uint32_t PenColour(uint8_t pen);

  // Two windows, the picture before, the desktop and both programs, until they drew on the root.
  testing::AssertionResult DrawingOverTwoWindows(XwdPicture* before, pid_t* velmora,
                                                 pid_t* frissel);
  // Waits within bound until the root shows before again, pixel for pixel.
  testing::AssertionResult RootAsBefore(const XwdPicture& before,
                                        std::chrono::milliseconds bound = std::chrono::seconds(5));

  // The screen once two pictures in a row agree: the clients and the window manager have drawn.
  XwdPicture SettledPicture();
  // Whether picture shows area as before shows it.
  static testing::AssertionResult AreaAsBefore(const XwdPicture& picture, const XwdPicture& before,
                                               const desktop::Rect& area);

  VirtualDisplay display_;  // outlives the desktop shown on it
  std::unique_ptr<Client> client_;
  DesktopHarness desktop_;
  std::string xdotool_;
};

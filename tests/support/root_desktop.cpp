/*
 * Drives a real X server for the tests: windows made by a plain client, an optional window
 * manager, and either the X back end alone or a whole desktop drawing on the root. The fixtures
 * start the virtual display first and connect the client to it before anything else draws. Checks
 * then compare pictures of the display with an earlier one, or read pixels and pens from the
 * desktop's machine. Since the server, the desktop and the programs work at their own pace, most
 * results are polled for within a bound.
 */
#include "tests/support/root_desktop.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

Window Client::Make(int x, int y, int width, int height, const char* title, unsigned long colour,
                    Window parent) {
  const Window window = XCreateSimpleWindow(display_, parent != 0 ? parent : root(), x, y, width,
                                            height, 1, 0xFFFF00, colour);
  XStoreName(display_, window, title);
  return window;
}

Window Client::Open(int x, int y, int width, int height, const char* title, unsigned long colour,
                    Window parent) {
  const Window window = Make(x, y, width, height, title, colour, parent);
  XMapWindow(display_, window);
  // Returns once the server has handled the map request. A window manager may still have to act on
  // it, so tests that depend on the manager wait further.
  XSync(display_, False);
  return window;
}

uint32_t Rgb24(const desktop::Rgb& rgb) {
  // Red 0x33, green 0x66 and blue 0xCC give 0x3366CC, the form in which Make takes its colours.
  return uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
}

std::string AfterTheWayLine(const std::string& log) {
  const size_t end = log.find('\n');
  EXPECT_EQ(log.rfind("workbench run: drawing on the root window", 0), 0u) << log;
  return end == std::string::npos ? "" : log.substr(end + 1);
}

// Polls for up to 10 seconds with a probe window of its own, which is destroyed whether or not the
// manager came up, so that it stays out of later pictures.
bool StartOpenbox(const std::string& display, const std::string& folder, ChildProcess* manager) {
  if (FindExecutable("openbox").empty()) return false;
  CommandOptions options;
  options.environment = {"DISPLAY=" + display, "HOME=" + folder};
  *manager = ChildProcess({"openbox"}, options, folder + "/openbox.log");
  Client client(display);
  if (!client.ok()) return false;
  // False creates the atom when nobody has interned it yet. With True, asking before openbox did
  // would give None, and the polling below would go on looking for that.
  const Atom check = XInternAtom(client.display(), "_NET_SUPPORTING_WM_CHECK", False);
  const Atom list = XInternAtom(client.display(), "_NET_CLIENT_LIST_STACKING", False);
  const auto has = [&](Atom property) {
    int count = 0;
    Atom* atoms = XListProperties(client.display(), client.root(), &count);
    const bool found =
        atoms != nullptr && std::find(atoms, atoms + count, property) != atoms + count;
    if (atoms != nullptr) XFree(atoms);
    return found;
  };
  // Up once it manages a window: it sets its properties before it takes the screen.
  const Window probe = client.Open(0, 0, 10, 10, "probe");
  // Openbox puts a window it manages inside a frame, so the probe's parent stops being the root.
  // The child list is not needed, but Xlib allocates it and it has to be freed on each poll.
  const auto manages = [&] {
    if (!has(check) || !has(list)) return false;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(client.display(), probe, &rootReturn, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    return parent != client.root();
  };
  const bool up = DesktopHarness::WaitUntil(manages, 10s);
  XDestroyWindow(client.display(), probe);
  client.Sync();
  if (up) return true;
  manager->End(3s);
  return false;
}

void SetWindowType(Display* display, Window window, const char* type) {
  const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom value =
      XInternAtom(display, (std::string("_NET_WM_WINDOW_TYPE_") + type).c_str(), False);
  // Format 32 means an array of longs to Xlib, whatever their size in memory, and Atom is an
  // unsigned long, so the address of value serves as an array of one.
  XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

void RootOnDisplay::SetUp() {
  if (!display_.Start()) GTEST_SKIP() << "no Xvfb on this machine";
  client_ = std::make_unique<Client>(display_.name());
  ASSERT_TRUE(client_->ok());
  const char* before = std::getenv("DISPLAY");
  // Copied into a string because the setenv below may invalidate the pointer that getenv gave.
  if (before != nullptr) savedDisplay_ = before;
  // Must come before the connection is opened: Open is given no display name, only a place for the
  // error.
  setenv("DISPLAY", display_.name().c_str(), 1);
  std::string error;
  root_ = std::make_unique<XSide>();
  root_->connection = desktop::XConnection::Open(&error);
  ASSERT_TRUE(root_->connection) << error;
  root_->sink = std::make_unique<desktop::XPixelSink>(root_->connection);
  root_->source = std::make_unique<desktop::XWindowSource>(root_->connection);
  root_->keys = std::make_unique<desktop::XKeySource>(root_->connection);
}

void RootOnDisplay::TearDown() {
  // Lets go of the back end while the server still runs, since display_ is destroyed only with the
  // fixture. Within XSide the members go in reverse order, the connection's users before its own
  // pointer.
  root_.reset();
  if (savedDisplay_.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
  }
}

// Screen() and ServerArgs() are asked here rather than in a constructor, where a derived fixture's
// overrides would not be called yet. The server is not started when a tool is missing.
void RootDesktop::SetUp() {
  xdotool_ = FindExecutable("xdotool");
  VirtualDisplay::Options options;
  options.screen = Screen();
  options.serverArgs = ServerArgs();
  if (xdotool_.empty() || FindExecutable("xwd").empty() || !display_.Start(options)) {
    GTEST_SKIP() << "no Xvfb, xwd or xdotool on this machine";
  }
  client_ = std::make_unique<Client>(display_.name());
  ASSERT_TRUE(client_->ok());
}

std::string RootDesktop::Screen() const {
  return std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
}

testing::AssertionResult RootDesktop::StartDesktop() {
  DesktopHarness::StartOptions options;
  options.headless = false;
  options.environment = {"DISPLAY=" + display_.name()};
  return desktop_.Start({"--root"}, options);
}

testing::AssertionResult RootDesktop::StartBothPrograms(pid_t* velmora, pid_t* frissel) {
  *velmora = desktop_.StartUntilActive(desktop_.PrepareProgram("velmora", {}), "Velmora");
  *frissel =
      desktop_.StartUntilActive(desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1"}), "Frissel");
  if (*velmora > 0 && *frissel > 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a program did not start; " << desktop_.DesktopLog();
}

bool RootDesktop::WaitForWindowAt(Window id, int x, int y) {
  return DesktopHarness::WaitUntil(
      [&] {
        // A listed window answers at once by its position; one not listed yet counts as not there,
        // and the poll tries again until 5 seconds have passed.
        for (const ListedWindow& w : desktop_.Windows()) {
          if (static_cast<Window>(w.id) == id) return w.x == x && w.y == y;
        }
        return false;
      },
      5s);
}

std::vector<std::pair<int, int>> RootDesktop::ProgramPixels(const desktop::Rect& area) {
  std::vector<std::pair<int, int>> points;
  host::Machine* machine = desktop_.machine();
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      // Pixels lie row by row: on a machine 320 wide, point (5, 2) is index 2 * 320 + 5 = 645. The
      // area is not clipped, so it must lie within the machine's screen.
      const size_t i = static_cast<size_t>(y) * machine->width() + x;
      if (machine->live()[i] != machine->reference()[i]) points.push_back({x, y});
    }
  }
  return points;
}

uint8_t RootDesktop::LivePen(int x, int y) {
  host::Machine* machine = desktop_.machine();
  return machine->live()[static_cast<size_t>(y) * machine->width() + x];
}

uint32_t RootDesktop::PenColour(uint8_t pen) {
  // Reads the pen's colour as it is at the time of the call, so a later palette change gives
  // another result.
  return Rgb24(desktop::RgbOfRgb4(desktop_.machine()->header().pens[pen].rgb4));
}

testing::AssertionResult RootDesktop::DrawingOverTwoWindows(XwdPicture* before, pid_t* velmora,
                                                            pid_t* frissel) {
  // With their borders the frames cover x 30 to 151, y 100 to 151 and x 100 to 251, y 130 to 201,
  // so the second overlaps the first's lower right corner. The picture is taken before the desktop
  // starts, to be the state that RootAsBefore later expects.
  client_->Open(30, 100, 120, 50, "one");
  client_->Open(100, 130, 150, 70, "two");
  *before = SettledPicture();
  if (before->empty()) return testing::AssertionFailure() << "no picture before";
  testing::AssertionResult started = StartDesktop();
  if (!started) return started;
  testing::AssertionResult programs = StartBothPrograms(velmora, frissel);
  if (!programs) return programs;
  if (DesktopHarness::WaitUntil([&] { return !(display_.Picture() == *before); }, 15s)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "nothing drawn on the display";
}

testing::AssertionResult RootDesktop::RootAsBefore(const XwdPicture& before,
                                                   std::chrono::milliseconds bound) {
  XwdPicture after;
  // Each try is kept in after, so that a failure describes the differences of the last picture
  // compared.
  if (DesktopHarness::WaitUntil([&] { return (after = display_.Picture()) == before; }, bound)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << PictureDifferences(after, before);
}

// Pictures A, B, B settle at the third: B differs from A and becomes last, then the next B equals
// it. When the bound passes first, the latest picture is returned all the same, so callers cannot
// tell the two cases apart.
XwdPicture SettledPicture(const VirtualDisplay& display, std::chrono::milliseconds bound) {
  XwdPicture last = display.Picture();
  DesktopHarness::WaitUntil(
      [&] {
        XwdPicture next = display.Picture();
        const bool same = next == last;
        last = std::move(next);
        return same;
      },
      bound);
  return last;
}

XwdPicture RootDesktop::SettledPicture() {
  // The leading :: is needed: inside the class the plain name finds this member, which takes no
  // arguments.
  return ::SettledPicture(display_, 10s);
}

testing::AssertionResult RootDesktop::AreaAsBefore(const XwdPicture& picture,
                                                   const XwdPicture& before,
                                                   const desktop::Rect& area) {
  // Ends are exclusive: x 10 with width 5 compares columns 10 to 14. It stops at the first
  // difference, and an area without width or height succeeds.
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (picture.At(x, y) != before.At(x, y)) {
        return testing::AssertionFailure() << "the display changed at " << x << "," << y;
      }
    }
  }
  return testing::AssertionSuccess();
}

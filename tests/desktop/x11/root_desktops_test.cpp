// `workbench run --root` on the X11 desktops people have, each on a virtual display under openbox
// (or marco) with a real client (xlogo): a compositing manager (picom, xcompmgr, marco's), a file
// manager's desktop window (`pcmanfm --desktop` or caja's, with icons), and both. In each the
// desktop says which way it draws, near-white snow shows on the backdrop and rests on the top
// edge of the client's frame, nothing changes inside the client, and after quit the screen (as
// `xwd -root` sees it: what a compositor composes) is as it was before, the file manager's icons
// included. The desktop's own window stays below the clients as they are mapped and raised, and
// above the file manager's, and is gone after quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/screen/colour.h"
#include "desktop/screen/geometry.h"
#include "desktop/screen/scene.h"
#include "tests/support/desktop_harness.h"
#include "tests/support/root_desktop.h"
#include "tests/support/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status) would change the names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;

struct DesktopCase {
  const char* name;
  std::vector<std::string> compositor;  // its command line; empty: none
  const char* fileManager;              // "pcmanfm" or "caja": its desktop window; "": none
  const char* way;                      // what the desktop's first line says it draws on
};

void PrintTo(const DesktopCase& c, std::ostream* out) {
  *out << c.name;
}

// What the test asks of the display beside the programs under test, as a client of its own.
class Looker {
 public:
  // A window may go between two questions about it: the error is no failure of the test.
  explicit Looker(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Looker() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Looker(const Looker&) = delete;
  Looker& operator=(const Looker&) = delete;
  bool ok() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }
  Display* display() { return display_; }

  std::vector<unsigned long> Property(Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           type, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
  }
  bool HasProperty(Window window, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has =
        XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 0, False,
                           AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
        actual != 0;
    if (data != nullptr) XFree(data);
    return has;
  }
  bool HasOwner(const char* selection) {
    return XGetSelectionOwner(display_, XInternAtom(display_, selection, False)) != 0;
  }
  std::string ClassOf(Window window) {
    XClassHint hint = {};
    if (!XGetClassHint(display_, window, &hint)) return "";
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return name;
  }
  // The mapped clients the window manager lists whose class is the one given.
  std::vector<Window> Clients(const std::string& windowClass) {
    std::vector<Window> found;
    for (const unsigned long id : Property(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
      XWindowAttributes a;
      if (ClassOf(id) == windowClass && XGetWindowAttributes(display_, id, &a) &&
          a.map_state == IsViewable) {
        found.push_back(id);
      }
    }
    return found;
  }
  // The root's children, bottom first.
  std::vector<Window> Stack() {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> stack;
    if (XQueryTree(display_, root(), &rootReturn, &parent, &children, &count)) {
      stack.assign(children, children + count);
    }
    if (children != nullptr) XFree(children);
    return stack;
  }
  Window TopLevelOf(Window window) {
    while (true) {
      Window rootReturn = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) return window;
      if (children != nullptr) XFree(children);
      if (parent == root() || parent == 0) return window;
      window = parent;
    }
  }
  desktop::Rect Geometry(Window window) {
    XWindowAttributes a = {};
    XGetWindowAttributes(display_, window, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
  }

 private:
  Display* display_;
};

class RootOnADesktop : public testing::TestWithParam<DesktopCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"openbox", "xlogo", "xwd", "xdotool"}) {
      if (FindExecutable(tool).empty()) GTEST_SKIP() << "no " << tool << " on this machine";
    }
    // The compositor's own name, after an `env` and its settings.
    for (const std::string& word : GetParam().compositor) {
      if (word == "env" || word.find('=') != std::string::npos) continue;
      if (FindExecutable(word).empty()) GTEST_SKIP() << "no " << word << " on this machine";
      break;
    }
    for (const char* tool :
         {GetParam().fileManager, FileManager() == "caja" ? "dbus-run-session" : "",
          FileManager() == "caja" ? "gsettings" : ""}) {
      if (*tool != 0 && FindExecutable(tool).empty()) GTEST_SKIP() << "no " << tool << " here";
    }
    VirtualDisplay::Options options;
    options.screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    options.serverArgs = {"-retro"};
    if (!display_.Start(options)) GTEST_SKIP() << "no Xvfb on this machine";
    looker_ = std::make_unique<Looker>(display_.name());
    ASSERT_TRUE(looker_->ok());
    home_ = desktop_.workDir() + "/home";
    for (const char* folder : {"/.config/pcmanfm/default", "/Desktop", "/run"}) {
      std::filesystem::create_directories(home_ + folder);
    }
    std::filesystem::permissions(home_ + "/run", std::filesystem::perms::owner_all);
    ASSERT_TRUE(WriteFileText(home_ + "/.config/pcmanfm/default/desktop-items-0.conf",
                              "[*]\nwallpaper_mode=color\ndesktop_bg=#336699\n"
                              "desktop_fg=#ffffff\ndesktop_shadow=#000000\nshow_wm_menu=0\n"
                              "show_documents=0\nshow_trash=0\nshow_mounts=0\n"));
    ASSERT_TRUE(WriteFileText(home_ + "/picom.conf", "\n"));  // its defaults, not the system's
    // Icons on the file manager's desktop, which nothing may draw over.
    for (const char* file : {"notes.txt", "plan.txt", "todo.txt"}) {
      ASSERT_TRUE(WriteFileText(home_ + "/Desktop/" + file, "text\n"));
    }
  }

  std::string FileManager() const { return GetParam().fileManager; }
  std::string ManagerClass() const { return FileManager() == "caja" ? "Caja" : "Pcmanfm"; }

  // A program of the session: its own home and configuration, no message bus.
  void StartSessionProgram(const std::vector<std::string>& argv, const std::string& log) {
    CommandOptions options;
    options.environment = {"DISPLAY=" + display_.name(),
                           "HOME=" + home_,
                           "XDG_CONFIG_HOME=" + home_ + "/.config",
                           "XDG_CACHE_HOME=" + home_ + "/.cache",
                           "XDG_DATA_HOME=" + home_ + "/.local/share",
                           "XDG_RUNTIME_DIR=" + home_ + "/run",
                           "GIO_USE_VFS=local",
                           "NO_AT_BRIDGE=1"};
    options.unset = {"DBUS_SESSION_BUS_ADDRESS"};
    session_.emplace_back(argv, options, desktop_.workDir() + "/" + log + ".log");
  }
  std::string SessionLog(const std::string& log) {
    return ReadFileText(desktop_.workDir() + "/" + log + ".log");
  }

  // openbox, then the compositor and file manager of the case, then one client; each waited for.
  void StartSession() {
    StartSessionProgram({"openbox"}, "openbox");
    // The client list is the last thing it sets up before it manages windows.
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          return looker_->HasProperty(looker_->root(), "_NET_SUPPORTING_WM_CHECK") &&
                 looker_->HasProperty(looker_->root(), "_NET_CLIENT_LIST");
        },
        20s))
        << SessionLog("openbox");
    if (!GetParam().compositor.empty()) {
      // A wallpaper the compositors show as it is (without one, picom paints grey, marco black).
      if (!FindExecutable("hsetroot").empty()) {
        CommandOptions options;
        options.environment = {"DISPLAY=" + display_.name()};
        ASSERT_EQ(RunCommand({"hsetroot", "-solid", "#2e5077"}, options).exitCode, 0);
      }
      std::vector<std::string> compositor = GetParam().compositor;
      if (compositor[0] == "picom") {
        compositor.insert(compositor.end(), {"--config", home_ + "/picom.conf"});
      }
      StartSessionProgram(compositor, "compositor");
      // Owning the selection comes before painting the screen: until then the root's pattern
      // (a pixel and its neighbour differ) or black shows.
      ASSERT_TRUE(DesktopHarness::WaitUntil(
          [&] {
            const XwdPicture picture = display_.Picture();
            return looker_->HasOwner("_NET_WM_CM_S0") && !picture.empty() &&
                   picture.At(0, 0) == picture.At(1, 0) && picture.At(0, 0) != 0;
          },
          20s))
          << SessionLog("compositor");
    }
    if (FileManager() == "pcmanfm") StartSessionProgram({"pcmanfm", "--desktop"}, "manager");
    // In a message bus of its own, with pcmanfm's colour in place of MATE's gradient.
    if (FileManager() == "caja") {
      StartSessionProgram({"dbus-run-session", "--", "sh", "-c",
                           "gsettings set org.mate.background picture-filename '' && "
                           "gsettings set org.mate.background color-shading-type solid && "
                           "gsettings set org.mate.background primary-color '#336699' && "
                           "exec caja --force-desktop --no-default-window"},
                          "manager");
    }
    if (!FileManager().empty()) {
      ASSERT_TRUE(
          DesktopHarness::WaitUntil([&] { return !looker_->Clients(ManagerClass()).empty(); }, 30s))
          << SessionLog("manager");
    }
    StartSessionProgram({"xlogo", "-geometry", "200x80+60+120"}, "xlogo");
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          const std::vector<Window> clients = looker_->Clients("XLogo");
          if (clients.empty()) return false;
          client_ = clients[0];
          return looker_->TopLevelOf(client_) != client_;  // framed by openbox
        },
        20s))
        << SessionLog("xlogo") << SessionLog("openbox") << StackText() << " clients "
        << looker_->Property(looker_->root(), "_NET_CLIENT_LIST", XA_WINDOW).size();
    // Shown on the screen: marco's compositor paints a new frame a moment after it maps it.
    const desktop::Rect client = looker_->Geometry(client_);
    ASSERT_TRUE(DesktopHarness::WaitUntil(
        [&] {
          const XwdPicture picture = display_.Picture();
          return !picture.empty() && picture.At(client.x, client.y) != picture.At(0, 0);
        },
        20s))
        << "the client not shown";
  }

  // Frissel, which waits for its snow to settle, and its pid.
  pid_t StartFrissel() {
    return desktop_.StartUntilActive(
        desktop_.PrepareProgram("frissel", {"LOOP_WAIT=1", "MAX_STICK=1000", "CHECK_STICK=5",
                                            "WIND=0", "CX_POPKEY=control alt f"}),
        "Frissel");
  }

  // Starts `workbench run --root` on the session; its first line says it draws the case's way.
  void StartDesktop() {
    DesktopHarness::StartOptions options;
    options.headless = false;
    options.environment = {"DISPLAY=" + display_.name()};
    ASSERT_TRUE(desktop_.Start({"--root"}, options));
    const std::string log = desktop_.DesktopLog();
    EXPECT_EQ(log.rfind(std::string("workbench run: drawing on ") + GetParam().way, 0), 0u) << log;
  }

  // Points of area where a program drew a near-white pen that the display shows in its colour.
  std::vector<std::pair<int, int>> SnowShown(const desktop::Rect& area, const XwdPicture& shown) {
    std::vector<std::pair<int, int>> points;
    host::Machine* machine = desktop_.machine();
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, kHeight); ++y) {
      for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, kWidth); ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        const uint8_t pen = machine->live()[i];
        if (pen == machine->reference()[i]) continue;
        const desktop::Rgb rgb = desktop::RgbOfRgb4(machine->header().pens[pen].rgb4);
        const uint32_t colour = uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
        if (NearWhite(colour) && shown.At(x, y) == colour) points.push_back({x, y});
      }
    }
    return points;
  }

  // The pens a program drew in area with their colours and the colours shown there, for a
  // failure's message.
  std::string PensText(const desktop::Rect& area, const XwdPicture& shown) {
    std::string text = "\ndrawn (pen colour shown):";
    host::Machine* machine = desktop_.machine();
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        const uint8_t pen = machine->live()[i];
        if (pen == machine->reference()[i]) continue;
        char item[64];
        std::snprintf(item, sizeof(item), " %d:%03x:%06x", pen, machine->header().pens[pen].rgb4,
                      shown.empty() ? 0 : shown.At(x, y));
        text += item;
      }
    }
    return text;
  }

  // The root's children, bottom first, by class, for a failure's message.
  std::string StackText() {
    std::string text = "stack, bottom first:";
    for (const Window w : looker_->Stack()) {
      XWindowAttributes a = {};
      XGetWindowAttributes(looker_->display(), w, &a);
      if (a.map_state != IsViewable) continue;
      const std::string name = looker_->ClassOf(w);
      text += " " + (name.empty() ? std::to_string(w) : name);
    }
    return text;
  }

  // The desktop's own window lies below every client's frame and above the desktop window.
  testing::AssertionResult OwnWindowInPlace() {
    const std::vector<Window> stack = looker_->Stack();
    const auto own = std::find_if(stack.begin(), stack.end(),
                                  [&](Window w) { return looker_->ClassOf(w) == "Workbench"; });
    if (own == stack.end()) return testing::AssertionFailure() << "no window of the desktop's own";
    for (const Window client : looker_->Clients("XLogo")) {
      if (std::find(stack.begin(), own, looker_->TopLevelOf(client)) != own) {
        return testing::AssertionFailure() << "a client's frame below the desktop's window";
      }
    }
    for (const Window manager : looker_->Clients(ManagerClass())) {
      if (std::find(own, stack.end(), looker_->TopLevelOf(manager)) != stack.end()) {
        return testing::AssertionFailure() << "the desktop window above the desktop's window";
      }
    }
    return testing::AssertionSuccess();
  }

  VirtualDisplay display_;  // outlives everything shown on it
  DesktopHarness desktop_;
  std::vector<ChildProcess> session_;  // ended before the display
  std::unique_ptr<Looker> looker_;
  std::string home_;
  Window client_ = 0;
};

TEST_P(RootOnADesktop, SnowShowsAndEverythingIsGivenBack) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const desktop::Rect client = looker_->Geometry(client_);
  // The file manager's icons and labels, well clear of the client's frame: what differs from
  // its colour.
  const auto iconsOf = [&](const XwdPicture& picture) {
    std::vector<std::pair<int, int>> icons;
    for (int y = 0; !picture.empty() && y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool nearClient = x >= client.x - 8 && x < client.x + client.width + 8 &&
                                y >= client.y - 40 && y < client.y + client.height + 8;
        if (!nearClient && picture.At(x, y) != picture.At(0, kHeight - 1)) icons.push_back({x, y});
      }
    }
    return icons;
  };
  if (!FileManager().empty()) {  // caja shows its window before its icons
    ASSERT_TRUE(
        DesktopHarness::WaitUntil([&] { return iconsOf(display_.Picture()).size() > 100; }, 30s))
        << "no icons on the file manager's desktop; " << SessionLog("manager");
  }
  const XwdPicture before = SettledPicture(display_, 20s);
  ASSERT_FALSE(before.empty());
  const std::vector<std::pair<int, int>> icons =
      FileManager().empty() ? std::vector<std::pair<int, int>>{} : iconsOf(before);

  ASSERT_NO_FATAL_FAILURE(StartDesktop());

  // The snow settles on the client's frame; the desktop window is no window of the mirror.
  const std::vector<ListedWindow> windows = desktop_.Windows();
  const std::vector<Window> manager = looker_->Clients(ManagerClass());
  for (const ListedWindow& listed : windows) {
    const auto id = static_cast<Window>(listed.id);
    EXPECT_NE(looker_->ClassOf(id), "Workbench") << "the desktop's own window listed";
    EXPECT_TRUE(std::none_of(manager.begin(), manager.end(), [&](Window w) {
      return looker_->TopLevelOf(w) == id;
    })) << "the file manager's desktop window listed";
  }
  const auto framed = std::find_if(windows.begin(), windows.end(), [&](const ListedWindow& w) {
    return static_cast<Window>(w.id) == client_;  // listed by the client, at its frame
  });
  ASSERT_NE(framed, windows.end()) << "the client's frame not listed";
  const ListedWindow frame = *framed;
  EXPECT_LT(frame.y, client.y) << "no title bar above the client";

  // Frissel first, so that its snow has its pens before the star field takes any.
  const pid_t frissel = StartFrissel();
  ASSERT_GT(frissel, 0);
  const desktop::Rect restRow{frame.x, frame.y - 1, frame.width, 1};
  const desktop::Rect backdrop{0, 0, kWidth, frame.y - 8};
  XwdPicture shown;
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        shown = display_.Picture();
        return !shown.empty() && !SnowShown(backdrop, shown).empty() &&
               !SnowShown(restRow, shown).empty();
      },
      60s))
      << "no snow shown on the backdrop and the frame's top edge; " << desktop_.DesktopLog()
      << StackText() << PensText(restRow, shown);
  // The icons are obstacles: the programs see them covered, and the snow rests on their tops.
  host::Machine* machine = desktop_.machine();
  const auto atIcon = [&](int x, int y) {
    return std::find(icons.begin(), icons.end(), std::make_pair(x, y)) != icons.end();
  };
  for (const auto& [x, y] : icons) {
    ASSERT_NE(machine->reference()[static_cast<size_t>(y) * kWidth + x], desktop::kBackdropPen)
        << "the icon's pixel " << x << "," << y << " is backdrop to the programs";
  }
  EXPECT_TRUE(icons.empty() || DesktopHarness::WaitUntil(
                                   [&] {
                                     for (const auto& [x, y] : icons) {
                                       const size_t above = static_cast<size_t>(y - 1) * kWidth + x;
                                       if (y > 0 && !atIcon(x, y - 1) &&
                                           machine->live()[above] != machine->reference()[above]) {
                                         return true;
                                       }
                                     }
                                     return false;
                                   },
                                   60s))
      << "no snow on an icon's top";
  ASSERT_GT(desktop_.StartUntilActive(desktop_.PrepareProgram("velmora", {}), "Velmora"), 0);
  ASSERT_TRUE(desktop_.WaitForDrawing());
  shown = display_.Picture();
  for (int y = client.y; y < client.y + client.height; ++y) {
    for (int x = client.x; x < client.x + client.width; ++x) {
      ASSERT_EQ(shown.At(x, y), before.At(x, y)) << "inside the client at " << x << "," << y;
    }
  }

  // Frissel's hotkey from the X keyboard switches it off: it gives back its pens.
  ASSERT_EQ(display_.Xdotool({"key", "ctrl+alt+f"}).exitCode, 0);
  EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return desktop_.HeldPenShares(frissel) == 0; }, 10s))
      << "Frissel still on after its hotkey; " << desktop_.DesktopLog();

  {
    EXPECT_TRUE(OwnWindowInPlace());
    StartSessionProgram({"xlogo", "-geometry", "80x60+200+20"}, "second");
    EXPECT_TRUE(
        DesktopHarness::WaitUntil([&] { return looker_->Clients("XLogo").size() == 2; }, 20s));
    EXPECT_EQ(
        display_.Xdotool({"windowraise", std::to_string(looker_->TopLevelOf(client_))}).exitCode,
        0);
    EXPECT_TRUE(DesktopHarness::WaitUntil([&] { return OwnWindowInPlace(); }, 5s));
    EXPECT_TRUE(OwnWindowInPlace());
    session_.back().End(5s);
    EXPECT_TRUE(
        DesktopHarness::WaitUntil([&] { return looker_->Clients("XLogo").size() == 1; }, 20s));
  }

  ASSERT_TRUE(desktop_.Quit());
  XwdPicture after;
  EXPECT_TRUE(
      DesktopHarness::WaitUntil([&] { return (after = display_.Picture()) == before; }, 20s))
      << PictureDifferences(after, before) << " at 0,0 before " << std::hex << before.At(0, 0)
      << " after " << (after.empty() ? 0 : after.At(0, 0)) << std::dec << "; "
      << SessionLog("compositor");
  const std::vector<Window> stack = looker_->Stack();
  EXPECT_TRUE(std::none_of(stack.begin(), stack.end(), [&](Window w) {
    return looker_->ClassOf(w) == "Workbench";
  })) << "the desktop's own window is left";
}

// A compositing manager started while the desktop runs over a file manager's desktop (as when
// it loses the race at login), then ended: each time the desktop says in a line that it draws the
// new way, and its snow shows again; after quit the screen is as before.
class RootFollowsTheDesktop : public RootOnADesktop {};

TEST_P(RootFollowsTheDesktop, ACompositorStartedAndEnded) {
  if (FindExecutable("picom").empty()) GTEST_SKIP() << "no picom on this machine";
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const XwdPicture before = SettledPicture(display_, 20s);
  ASSERT_FALSE(before.empty());
  ASSERT_NO_FATAL_FAILURE(StartDesktop());
  ASSERT_GT(StartFrissel(), 0);
  const desktop::Rect backdrop{0, 0, kWidth, looker_->Geometry(client_).y - 40};
  XwdPicture shown;
  const auto snowShows = [&] {
    return DesktopHarness::WaitUntil(
        [&] {
          shown = display_.Picture();
          return !shown.empty() && !SnowShown(backdrop, shown).empty();
        },
        30s);
  };
  EXPECT_TRUE(snowShows()) << desktop_.DesktopLog();

  const auto said = [&](const std::string& way, size_t times) {
    return DesktopHarness::WaitUntil(
        [&] {
          const std::string log = desktop_.DesktopLog();
          size_t count = 0;
          for (size_t at = log.find(way); at != std::string::npos; at = log.find(way, at + 1)) {
            ++count;
          }
          return count == times;
        },
        10s);
  };
  StartSessionProgram({"picom", "--backend", "xrender", "--config", home_ + "/picom.conf"},
                      "compositor");
  EXPECT_TRUE(said("transparent but for the programs' pixels", 1)) << desktop_.DesktopLog();
  EXPECT_TRUE(snowShows()) << "no snow under the compositor; " << desktop_.DesktopLog();
  session_.back().End(5s);
  EXPECT_TRUE(said("just above the desktop window", 2)) << desktop_.DesktopLog();
  EXPECT_TRUE(snowShows()) << "no snow after the compositor; " << desktop_.DesktopLog();

  ASSERT_TRUE(desktop_.Quit());
  XwdPicture after;
  EXPECT_TRUE(
      DesktopHarness::WaitUntil([&] { return (after = display_.Picture()) == before; }, 20s))
      << PictureDifferences(after, before);
}

// What the file manager paints while the desktop runs (its first icon going with the file, at
// the top left, where no window covers it) shows through the desktop's own window at once, with
// no program drawing to uncover it.
TEST_P(RootFollowsTheDesktop, WhatTheFileManagerPaintsShows) {
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const XwdPicture before = SettledPicture(display_, 20s);
  ASSERT_FALSE(before.empty());
  ASSERT_NO_FATAL_FAILURE(StartDesktop());
  std::filesystem::remove(home_ + "/Desktop/notes.txt");
  const desktop::Rect corner{0, 0, looker_->Geometry(client_).x, looker_->Geometry(client_).y - 40};
  int painted = 0;  // pixels of the corner the file manager changed
  EXPECT_TRUE(DesktopHarness::WaitUntil(
      [&] {
        const XwdPicture shown = display_.Picture();
        if (shown.empty()) return false;
        painted = 0;
        for (int y = corner.y; y < corner.y + corner.height; ++y) {
          for (int x = corner.x; x < corner.x + corner.width; ++x) {
            painted += shown.At(x, y) != before.At(x, y);
          }
        }
        return painted > 100;
      },
      20s))
      << painted << " pixels of the icon gone; " << desktop_.DesktopLog();
  ASSERT_TRUE(desktop_.Quit());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RootFollowsTheDesktop,
    testing::Values(DesktopCase{"FileManager", {}, "pcmanfm", "a window of its own just above"}),
    [](const testing::TestParamInfo<DesktopCase>& param) { return std::string(param.param.name); });

const std::vector<std::string> kPicom = {"picom", "--backend", "xrender"};

INSTANTIATE_TEST_SUITE_P(
    Desktops, RootOnADesktop,
    testing::Values(DesktopCase{"Picom", kPicom, "", "a window of its own"},
                    DesktopCase{"Xcompmgr", {"xcompmgr"}, "", "a window of its own"},
                    // marco as window manager and compositor in one, in openbox's place; without
                    // its frames' shadows, which darken the snow resting on a frame.
                    DesktopCase{
                        "Marco",
                        {"env", "META_DEBUG_NO_SHADOW=1", "marco", "--composite", "--replace"},
                        "",
                        "a window of its own"},
                    DesktopCase{"FileManager", {}, "pcmanfm", "a window of its own just above"},
                    DesktopCase{"Caja", {}, "caja", "a window of its own just above"},
                    DesktopCase{"PicomAndFileManager", kPicom, "pcmanfm", "a window of its own"}),
    [](const testing::TestParamInfo<DesktopCase>& param) { return std::string(param.param.name); });

}  // namespace

#include "desktop/root_start.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/mirror/mirror_view.h"
#include "desktop/mirror/monitor_split.h"
#include "desktop/mirror/stale_pixels.h"
#include "desktop/run_options.h"
#include "desktop/wayland/layer_surface.h"
#include "desktop/wayland/wayland_display.h"
#include "desktop/x11/x_desktop.h"

namespace desktop {
namespace {

// Makes the machine, the scene and the view on a real desktop opened already.
bool MakeMirror(Desktop& desktop, const std::string& name, RealDesktop real, std::string* error) {
  if (!MirrorScreen(real, &desktop.screen, error)) return false;
  GiveBackStalePixels(name, *real.sink);  // before a stale segment of that name is cleared
  std::string cleared;
  desktop.machine = CreateMachine(name, desktop.screen, error, &cleared);
  if (!desktop.machine) return false;
  if (!cleared.empty()) Note("run", cleared);
  desktop.view = std::make_unique<MirrorView>(std::move(real), *desktop.machine, desktop.scene);
  return true;
}

// Opens the real desktop and makes the mirror on it; says which way it draws when that is not
// what it said last (*way).
bool OpenMirror(Desktop& desktop, const std::string& name, std::string* way, std::string* error,
                int* failure) {
  OpenedDesktop opened;
  if (!OpenRealDesktop(&opened, error, failure)) return false;
  *failure = 1;
  if (opened.screens) {
    *error = "its monitors are now screens of their own";
    return false;
  }
  if (opened.whole.sink->way() != *way) {  // said once, and again only if a new screen differs
    *way = opened.whole.sink->way();
    Note("run", *way);
  }
  return MakeMirror(desktop, name, std::move(opened.whole), error);
}

// Whether the screens are the monitors rather than the sink's whole area: several monitors, or
// one that leaves part of the display unshown.
bool ByMonitor(const RealDesktop& real) {
  if (real.monitors.size() != 1) return real.monitors.size() > 1;
  const Rect& area = real.monitors.front().area;
  return area.x != 0 || area.y != 0 || area.width != real.sink->width() ||
         area.height != real.sink->height();
}

// The X display of a Wayland session is its compositor's Xwayland, whose windows hide whatever is
// drawn on its root: when a Wayland display answers, that is the one to draw under, whatever the
// session's type says (sway started from a console sets none).
RootDisplay ChooseDisplayOfSession() {
  const RootDisplay chosen = ChooseRootDisplay(
      std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
  if (chosen != RootDisplay::X11 || !XDisplayIsXwayland()) return chosen;
  const std::string wayland = AnsweringWaylandDisplay();
  if (wayland.empty()) return chosen;
  setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  Note("run", std::string("the X display '") + std::getenv("DISPLAY") +
                  "' is Xwayland and the Wayland display '" + wayland +
                  "' answers: drawing under Wayland");
  return RootDisplay::Wayland;
}

}  // namespace

bool OpenRealDesktop(OpenedDesktop* opened, std::string* error, int* failure) {
  *failure = 1;
  switch (ChooseDisplayOfSession()) {
    case RootDisplay::X11:
      if (!OpenXDesktop(&opened->whole, error)) return false;
      if (!opened->whole.monitors.empty()) {
        opened->tellScreens = ByMonitor(opened->whole);
        opened->screens = SplitByMonitor(std::move(opened->whole));
      }
      return true;
    case RootDisplay::Wayland: {
      OpenedWayland wayland = OpenWaylandDesktop();
      if (!wayland.note.empty()) Note("run", wayland.note);
      *error = wayland.error;
      if (wayland.unsupported) *failure = kNoDisplayExitCode;
      if (!wayland.screens) return false;
      opened->screens = std::move(wayland.screens);
      opened->tellScreens = opened->screens->Monitors().size() > 1;
      return true;
    }
    case RootDisplay::None:
      break;
  }
  *error =
      "no display to show the screen on: neither WAYLAND_DISPLAY nor DISPLAY is set; --root works "
      "in an X11 session or under a Wayland compositor with layer surfaces, and --headless "
      "anywhere";
  *failure = kNoDisplayExitCode;
  return false;
}

namespace {

// WxH+X+Y, or WxH at 0,0 (each Wayland output's, whose place the compositor keeps to itself).
std::string AreaText(const Rect& area) {
  std::string text = std::to_string(area.width) + "x" + std::to_string(area.height);
  if (area.x != 0 || area.y != 0)
    text += "+" + std::to_string(area.x) + "+" + std::to_string(area.y);
  return text;
}

// A monitor as a line names it; one without a name is the whole display.
std::string Named(const Monitor& monitor) {
  return monitor.name.empty() ? std::string("the display") : "monitor " + monitor.name;
}

// Ends a desktop and takes it out of desktops.
void End(Desktop* gone, std::vector<std::unique_ptr<Desktop>>& desktops) {
  EndDesktop(*gone);
  std::erase_if(desktops, [&](const std::unique_ptr<Desktop>& d) { return d.get() == gone; });
}

}  // namespace

MonitorDesktops::MonitorDesktops(std::unique_ptr<MonitorScreens> screens, std::string name,
                                 const RunOptions& options)
    : screens_(std::move(screens)),
      name_(std::move(name)),
      screen_(options.screen),
      startupFolder_(options.startupFolder) {}

std::unique_ptr<Desktop> MonitorDesktops::Make(const Monitor& monitor, const std::string& named,
                                               std::string* error) {
  auto desktop = std::make_unique<Desktop>();
  desktop->screen = screen_;
  RealDesktop real;
  if (!screens_->ScreenOn(monitor, &real, error) ||
      !MakeMirror(*desktop, named, std::move(real), error)) {
    return nullptr;
  }
  desktop->lastActivity = Clock::now();
  return desktop;
}

// A new monitor's screen keeps the desktop's name while no other has it.
std::string MonitorDesktops::NameFor(const Monitor& monitor) const {
  const bool taken = std::any_of(shown_.begin(), shown_.end(),
                                 [&](const Shown& shown) { return shown.name == name_; });
  return taken ? MonitorScreenName(name_, monitor.name) : name_;
}

bool MonitorDesktops::Start(std::vector<std::unique_ptr<Desktop>>* desktops, bool tell,
                            std::string* error) {
  for (const Monitor& monitor : InScreenOrder(screens_->Monitors())) {
    const std::string named = NameFor(monitor);
    std::unique_ptr<Desktop> desktop = Make(monitor, named, error);
    if (!desktop) return false;
    if (tell) {
      Note("run", Named(monitor) + " (" + AreaText(monitor.area) +
                      ") is the screen of the desktop '" + named + "'");
    }
    shown_.push_back({monitor, named, desktop.get()});
    desktops->push_back(std::move(desktop));
  }
  return true;
}

void MonitorDesktops::Follow(std::vector<std::unique_ptr<Desktop>>& desktops) {
  // Changes come in bursts (a monitor taken away and set again, a resize in several steps): they
  // are followed once none came for a moment.
  if (screens_->TakeChanged()) settled_ = Clock::now() + kSettleTime;
  if (!settled_ || Clock::now() < *settled_) return;
  settled_.reset();
  const std::vector<Monitor> now = InScreenOrder(screens_->Monitors());
  // The display's only monitor is still its only one, whatever the server calls it now.
  if (shown_.size() == 1 && now.size() == 1) shown_.front().monitor.name = now.front().name;
  for (auto shown = shown_.begin(); shown != shown_.end();) {
    shown = FollowShown(*shown, now, desktops) ? shown + 1 : shown_.erase(shown);
  }
  for (const Monitor& monitor : now) {
    if (std::none_of(shown_.begin(), shown_.end(),
                     [&](const Shown& shown) { return shown.monitor.name == monitor.name; })) {
      Add(monitor, desktops);
    }
  }
}

bool MonitorDesktops::FollowShown(Shown& shown, const std::vector<Monitor>& now,
                                  std::vector<std::unique_ptr<Desktop>>& desktops) {
  const auto same = std::find_if(now.begin(), now.end(), [&](const Monitor& monitor) {
    return monitor.name == shown.monitor.name;
  });
  if (same == now.end()) {
    End(shown.desktop, desktops);
    Note("run", Named(shown.monitor) + " went away: the desktop '" + shown.name + "' ended");
    return false;
  }
  if (same->area == shown.monitor.area && same->scale == shown.monitor.scale) return true;
  // Moved or resized: the screen made again, with the programs that ran on it.
  const std::vector<std::string> programs = RunningPrograms(*shown.desktop);
  End(shown.desktop, desktops);
  std::string error;
  std::unique_ptr<Desktop> again = Make(*same, shown.name, &error);
  if (!again) {
    Failure("run",
            Named(*same) + " changed and " + error + "; its desktop '" + shown.name + "' ended");
    return false;
  }
  StartPrograms(*again, programs);
  Note("run", Named(*same) + " is now " + AreaText(same->area) + ": the screen of the desktop '" +
                  shown.name + "' is made again at that size and its " +
                  std::to_string(programs.size()) + " programs started again");
  shown.monitor = *same;
  shown.desktop = again.get();
  desktops.push_back(std::move(again));
  return true;
}

// A new monitor: a screen with the startup drawer's programs.
void MonitorDesktops::Add(const Monitor& monitor, std::vector<std::unique_ptr<Desktop>>& desktops) {
  const std::string named = NameFor(monitor);
  std::string error;
  std::unique_ptr<Desktop> desktop = Make(monitor, named, &error);
  if (!desktop) {
    Note("run", Named(monitor) + " came, but " + error);  // the others go on
    return;
  }
  StartDrawer(*desktop, startupFolder_);
  Note("run", Named(monitor) + " (" + AreaText(monitor.area) +
                  ") came: it is the screen of the desktop '" + named + "'");
  shown_.push_back({monitor, named, desktop.get()});
  desktops.push_back(std::move(desktop));
}

bool StartMirrors(std::vector<std::unique_ptr<Desktop>>* desktops,
                  std::unique_ptr<MonitorDesktops>* follow, const std::string& name,
                  const RunOptions& options, std::string* error, int* failure) {
  OpenedDesktop opened;
  if (!OpenRealDesktop(&opened, error, failure)) return false;
  *failure = 1;
  if (opened.screens) {
    Note("run", opened.screens->way());
    *follow = std::make_unique<MonitorDesktops>(std::move(opened.screens), name, options);
    return (*follow)->Start(desktops, opened.tellScreens, error);
  }
  auto way = std::make_shared<std::string>(opened.whole.sink->way());
  Note("run", *way);
  auto desktop = std::make_unique<Desktop>();
  desktop->screen = options.screen;
  desktop->remake = [way](Desktop& again, const std::string& same, std::string* why) {
    int ignored = 1;
    return OpenMirror(again, same, way.get(), why, &ignored);
  };
  if (!MakeMirror(*desktop, name, std::move(opened.whole), error)) return false;
  desktops->push_back(std::move(desktop));
  return true;
}

}  // namespace desktop

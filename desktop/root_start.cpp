#include "desktop/root_start.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/mirror/mirror_view.h"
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
  RealDesktop real;
  if (!OpenRealDesktop(&real, error, failure)) return false;
  *failure = 1;
  if (real.sink->way() != *way) {  // said once, and again only if a new screen differs
    *way = real.sink->way();
    Note("run", *way);
  }
  return MakeMirror(desktop, name, std::move(real), error);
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

bool OpenRealDesktop(RealDesktop* real, std::string* error, int* failure) {
  *failure = 1;
  switch (ChooseDisplayOfSession()) {
    case RootDisplay::X11:
      return OpenXDesktop(real, error);
    case RootDisplay::Wayland: {
      OpenedWayland opened = OpenWaylandDesktop();
      if (!opened.note.empty()) Note("run", opened.note);
      *error = opened.error;
      if (opened.unsupported) *failure = kNoDisplayExitCode;
      if (opened.desktop.connections.empty()) return false;
      *real = std::move(opened.desktop);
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

bool StartMirror(Desktop& desktop, const std::string& name, std::string* error, int* failure) {
  auto way = std::make_shared<std::string>();
  desktop.remake = [way](Desktop& again, const std::string& same, std::string* why) {
    int ignored = 1;
    return OpenMirror(again, same, way.get(), why, &ignored);
  };
  return OpenMirror(desktop, name, way.get(), error, failure);
}

}  // namespace desktop

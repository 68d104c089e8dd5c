/*
 * Opens the user's real display and builds a machine and a mirror on it, and does so again when
 * that display changes size. OpenRoot picks X11 or Wayland from the environment; StartMirror makes
 * the machine to match and hands the root over to the RootMirror. RemakeScreen tears both down and
 * goes through StartMirror again under the same name.
 */
#include "desktop/root_start.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/mirror/root_mirror.h"
#include "desktop/mirror/stale_pixels.h"
#include "desktop/run_options.h"
#include "desktop/wayland/layer_root.h"

namespace desktop {

// The exit code starts at 1 and becomes kNoDisplayExitCode (3) only when no display is named or
// OpenLayerRoot reports unsupported.
std::unique_ptr<DisplayRoot> OpenRoot(std::string* error, int* failure) {
  *failure = 1;
  switch (ChooseRootDisplay(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                            std::getenv("XDG_SESSION_TYPE"))) {
    case RootDisplay::X11:
      return DisplayRoot::Open(error);
    case RootDisplay::Wayland: {
      OpenedLayerRoot opened = OpenLayerRoot();
      if (!opened.note.empty()) Failure("run", opened.note);  // a note, not an end
      *error = opened.error;
      if (opened.unsupported) *failure = kNoDisplayExitCode;
      // The error text was copied whether or not a root came, so callers must test the pointer.
      return std::move(opened.root);
    }
    case RootDisplay::None:
      break;
  }
  *error =
      "no display to show the screen on: neither WAYLAND_DISPLAY nor DISPLAY is set; --root works "
      "in an X11 session or under a Wayland compositor with layer surfaces, and --headless "
      "anywhere";
  *failure = kNoDisplayExitCode;
  return nullptr;
}

bool StartMirror(Desktop& desktop, const std::string& name, std::string* error, int* failure) {
  std::unique_ptr<DisplayRoot> root = OpenRoot(error, failure);
  // MirrorScreen is given desktop.screen before CreateMachine below reads it.
  if (!root || !MirrorScreen(*root, &desktop.screen, error)) return false;
  *failure = 1;
  if (root->way() != desktop.way) {  // said once, and again only if a new screen differs
    desktop.way = root->way();
    Failure("run", desktop.way);  // a note, not an end
  }
  GiveBackStalePixels(name, *root);  // before a stale segment of that name is cleared
  std::string cleared;
  desktop.machine = CreateMachine(name, desktop.screen, error, &cleared);
  if (!desktop.machine) return false;
  if (!cleared.empty()) Failure("run", cleared);  // a note, not an end
  // Comes last because the mirror keeps a reference to the machine, which must outlive it.
  desktop.display = std::make_unique<RootMirror>(std::move(root), *desktop.machine);
  return true;
}

void RemakeScreen(Desktop& desktop) {
  desktop.resized = false;
  // Listed first, since Shutdown ends these programs.
  const std::vector<std::string> programs = RunningPrograms(desktop);
  Shutdown(desktop);
  desktop.display->Close();
  // The mirror goes before the machine it refers to, and the name is copied before that machine is
  // destroyed.
  desktop.display.reset();
  const std::string name = desktop.machine->name();
  desktop.machine.reset();
  std::string error;
  int failure = 1;
  // On failure desktop.machine and desktop.display both stay null, which the caller must check
  // before using either.
  if (!StartMirror(desktop, name, &error, &failure)) {
    Failure("run", "the display changed size and " + error + "; quitting");
    desktop.quit = true;
    return;
  }
  Failure("run", "the display is now " + std::to_string(desktop.machine->width()) + "x" +
                     std::to_string(desktop.machine->height()) +
                     ": the screen is made again at that size and its " +
                     std::to_string(programs.size()) + " programs started again");
  for (const std::string& program : programs) StartProgram(desktop, program);
}

}  // namespace desktop

// The start of a desktop on the user's own desktop (`run --root`): the real desktop it mirrors
// (an X display, or a Wayland compositor with layer surfaces), a machine of that desktop's size
// and the view that mirrors it; made again when the view changes size.
#pragma once

#include <string>

#include "desktop/mirror/real_desktop.h"
#include "desktop/run_loop.h"

namespace desktop {

// The exit code of `run` when there is nothing to show the screen on, so that a script can fall
// back to --headless.
constexpr int kNoDisplayExitCode = 3;

// The real desktop --root shows the screen on, its roles chosen for what the environment
// offers: false, with a one-line reason in *error and the exit code in *failure, when there is
// none. A note that the windows cannot be known is said at once.
bool OpenRealDesktop(RealDesktop* real, std::string* error, int* failure);

// Opens the real desktop, gives back what a killed desktop of that name left on it, and makes
// desktop's machine at its size (desktop.screen otherwise), its scene and the view that mirrors
// it; sets desktop.remake to do so again. False, with a one-line reason and the exit code, when
// it cannot.
bool StartMirror(Desktop& desktop, const std::string& name, std::string* error, int* failure);

}  // namespace desktop

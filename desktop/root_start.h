// The start of a desktop on the user's own desktop (`run --root`): the real display it mirrors
// (an X display, or a Wayland compositor with layer surfaces), a machine of that display's size
// and the mirror that shows it. The loop makes them again when the display changes size.
#pragma once

#include <memory>
#include <string>

#include "desktop/mirror/display_root.h"
#include "desktop/run_loop.h"

namespace desktop {

// The exit code of `run` when there is nothing to show the screen on, so that a script can fall
// back to --headless.
constexpr int kNoDisplayExitCode = 3;

// The real desktop --root shows the screen on: null, with a one-line reason in *error and the
// exit code in *failure, when there is none. A note that the windows cannot be known is said at
// once.
std::unique_ptr<DisplayRoot> OpenRoot(std::string* error, int* failure);

// Opens the real desktop, gives back what a killed desktop of that name left on it, and makes
// desktop's machine at its size (desktop.screen otherwise) and the mirror that shows it. False,
// with a one-line reason and the exit code, when it cannot.
bool StartMirror(Desktop& desktop, const std::string& name, std::string* error, int* failure);

// The mirrored display changed size: the programs that run are ended, the screen is made again
// at the new size, and they are started again on it; the desktop quits when it cannot be.
void RemakeScreen(Desktop& desktop);

}  // namespace desktop

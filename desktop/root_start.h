// The start of a desktop on the user's own desktop (`run --root`): the real desktop it mirrors
// (an X display, or a Wayland compositor with layer surfaces), a machine of that desktop's size
// and the view that mirrors it; made again when the view changes size.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// Opens the real desktop and makes a desktop per screen it shows on into *desktops: one for the
// whole display, or one per monitor when it has several (or one that leaves part of it
// unshown). The first keeps name, each other is named after its monitor (MonitorScreenName).
// For each it gives back what a killed desktop of that name left, and makes its machine at the
// screen's size (screen's other settings kept), its scene and the view that mirrors it. A whole
// display's desktop gets a remake that does so again. False, with a one-line reason and the
// exit code, when it cannot.
bool StartMirrors(std::vector<std::unique_ptr<Desktop>>* desktops, const std::string& name,
                  const host::ScreenConfig& screen, std::string* error, int* failure);

}  // namespace desktop

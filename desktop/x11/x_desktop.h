// `workbench run --root` on an X display: one connection, and on it the pixel sink the backdrop
// calls for (x_pixel_sink.h), the window source (x_windows.h) and the key grabs (key_grabs.h).
#pragma once

#include <string>

#include "desktop/mirror/real_desktop.h"

namespace desktop {

// Connects to the display named by DISPLAY and makes the roles on it; false with a one-line
// reason when there is none or it cannot be reached.
bool OpenXDesktop(RealDesktop* desktop, std::string* error);

// Whether the X display named by DISPLAY is a Wayland compositor's Xwayland: it offers the
// XWAYLAND extension, or (before Xwayland had one) RandR names its outputs XWAYLAND<n>. False
// when it cannot be reached.
bool XDisplayIsXwayland();

}  // namespace desktop

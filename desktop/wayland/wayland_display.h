// Which Wayland display answers, for a session whose X display is a Wayland compositor's
// Xwayland: sway started from a console sets no XDG_SESSION_TYPE, and may name its socket
// wayland-1 while WAYLAND_DISPLAY is unset.
#pragma once

#include <string>

namespace desktop {

// The Wayland display that answers (a connection and a roundtrip): WAYLAND_DISPLAY's, else the
// first socket wayland-* in XDG_RUNTIME_DIR by name; empty when none does.
std::string AnsweringWaylandDisplay();

}  // namespace desktop

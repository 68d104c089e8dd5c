// A real desktop as `workbench run --root` shows on it: its connections and the three roles
// made on them, a combination chosen at start (root_start.cpp). On X11: one connection to the X
// server, the sink the backdrop calls for, the stacking list or the window tree, the key grabs.
// Under Wayland: the compositor's connection, which is also its layer surface's, sway's IPC or
// no windows, and no keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/connection.h"
#include "desktop/mirror/key_source.h"
#include "desktop/mirror/pixel_sink.h"
#include "desktop/mirror/window_source.h"
#include "desktop/screen/geometry.h"

namespace desktop {

// A monitor of the display (RandR's on X11): each is a screen of its own (monitor_split.h).
struct Monitor {
  std::string name;  // the server's, as xrandr --listmonitors shows it
  Rect area;         // on the display, in the sink's pixels
  bool primary = false;
};

struct RealDesktop {
  // Declared first, so they go last: the roles use them to the end. The first is the display's
  // own: when it is lost, the desktop ends; the others (sway's socket) are left quietly.
  std::vector<std::shared_ptr<Connection>> connections;
  std::shared_ptr<PixelSink> sink;
  std::unique_ptr<WindowSource> windows;
  std::unique_ptr<KeySource> keys;
  // The monitors the display shows on, as the back end found them at start; empty when it tells
  // none (the sink's whole area is one screen).
  std::vector<Monitor> monitors;

  Connection& display() const { return *connections.front(); }
};

}  // namespace desktop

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

// A monitor of the display (RandR's on X11, an output under Wayland): each is a screen of its own
// (monitor_split.h).
struct Monitor {
  std::string name;  // the server's, as xrandr --listmonitors or swaymsg -t get_outputs shows it
  Rect area;         // on the display, in the sink's pixels
  bool primary = false;
  int scale = 1;  // device pixels per logical pixel (a Wayland output's)

  bool operator==(const Monitor&) const = default;
};

class MonitorSource;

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
  // The monitors as they change while the desktop runs; null when they never do (or are not told).
  std::shared_ptr<MonitorSource> monitorSource;

  Connection& display() const { return *connections.front(); }
};

// The display's monitors as they now are, told again after they change (a monitor added, taken
// away, moved or resized). Its news arrive on the display's connection.
class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  // Whether the monitors may have changed since the last call.
  virtual bool TakeChanged() = 0;
  virtual std::vector<Monitor> Monitors() = 0;
};

// A real desktop whose monitors are each a screen of its own, made as they come and go: X11's
// monitors, areas of one root (monitor_split.h); Wayland's outputs, a layer surface each.
class MonitorScreens {
 public:
  virtual ~MonitorScreens() = default;
  // One line: what the pixels are drawn on, and why.
  virtual std::string way() const = 0;
  // Whether the monitors may have changed since the last call (the connections' news taken).
  virtual bool TakeChanged() = 0;
  // The monitors as they now are, each a screen.
  virtual std::vector<Monitor> Monitors() = 0;
  // The roles of a screen on monitor (one Monitors told), seeing only it, in its coordinates;
  // false with a one-line reason when none can be made there.
  virtual bool ScreenOn(const Monitor& monitor, RealDesktop* screen, std::string* error) = 0;
};

}  // namespace desktop

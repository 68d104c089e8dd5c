// One real desktop shown as several screens, one per monitor: the display's roles (one pixel
// sink, one window source, one key source over one connection) are shared by the monitors, and
// each monitor gets roles of its own that see only its area, in its own coordinates. Its sink
// draws only inside its monitor, its windows are those on it, and a hotkey reaches every
// monitor whose programs asked for it. Nothing is drawn where no monitor shows. A screen is made
// for a monitor when asked (ScreenOn), so that monitors may come and go while the display runs.
//
//   std::unique_ptr<MonitorScreens> split = SplitByMonitor(std::move(real));
//   for (const Monitor& monitor : split->Monitors()) screens.push_back(split->ScreenOn(monitor));
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/real_desktop.h"
#include "desktop/screen/geometry.h"

namespace desktop {

// The real desktop's screens by monitor: real.monitors at first, then as real.monitorSource tells
// them (when it has one). Each screen has the display's connections and roles of its own over
// the shared ones (its monitors that one alone).
std::unique_ptr<MonitorScreens> SplitByMonitor(RealDesktop real);

// The monitors in the order their screens are named: the primary first (or, without one, the
// leftmost), whose screen keeps the desktop's name, then from left to right.
std::vector<Monitor> InScreenOrder(std::vector<Monitor> monitors);
// The name of every other monitor's screen.
std::string MonitorScreenName(const std::string& name, const std::string& monitor);

}  // namespace desktop

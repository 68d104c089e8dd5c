// One real desktop shown as several screens, one per monitor: the display's roles (one pixel
// sink, one window source, one key source over one connection) are shared by the monitors, and
// each monitor gets roles of its own that see only its area, in its own coordinates. Its sink
// draws only inside its monitor, its windows are those on it, and a hotkey reaches every
// monitor whose programs asked for it. Nothing is drawn where no monitor shows.
//
//   std::vector<RealDesktop> screens = SplitByMonitor(std::move(real));  // one per monitor
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/real_desktop.h"
#include "desktop/screen/geometry.h"

namespace desktop {

// The real desktop cut by real.monitors: one RealDesktop per monitor (its monitors that one
// alone), each with the display's connections and roles of its own over the shared ones. A real
// desktop that tells fewer than two monitors comes back whole, alone.
std::vector<RealDesktop> SplitByMonitor(RealDesktop real);

// The first RealDesktop is the primary monitor's (or, without one, the leftmost's): its screen
// keeps the desktop's name. Every other monitor's screen is named by MonitorScreenName.
std::string MonitorScreenName(const std::string& name, const std::string& monitor);

}  // namespace desktop

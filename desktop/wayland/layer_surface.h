// `workbench run --root` on a Wayland compositor. Every output is a screen of its own, and each
// screen's pixel sink is a layer surface of our own on the bottom layer of its output (above the
// wallpaper, below every window), covering it, taking no keyboard and no pointer, making no room
// for itself. Its buffers have the output's scale, so that the screen has the output's own
// pixels. Its backdrop pixels are transparent; what the programs draw is put into shared-memory
// buffers of our own, each brought up to date with only the stretches it lacks, and committed
// with a few tight boxes round what changed as its damage, paced by the compositor's frame
// callbacks and never more than fifty times a second. The surfaces share the
// compositor's one connection (wayland_connection.h), which follows the outputs as they come, go
// and change mode or scale.
//
// The windows the snow settles on come from sway's IPC (SWAYSOCK) where there is one
// (sway_source.h), those of the screen's output; elsewhere no window is known. No key source: a
// Wayland client takes no key from others, so the hotkeys come from `workbench key`.
#pragma once

#include <memory>
#include <string>

#include "desktop/mirror/real_desktop.h"

namespace desktop {

struct OpenedWayland {
  std::unique_ptr<MonitorScreens> screens;  // a screen per output; null when there is none
  bool unsupported = false;                 // no compositor to reach, or one without layer surfaces
  std::string error;                        // one line: why there is no desktop
  std::string note;                         // one line when the windows cannot be known
};

// Connects to the compositor named by WAYLAND_DISPLAY and takes its outputs (a compositor that
// names none has one screen, on the output it chooses); connects to sway's socket too when
// SWAYSOCK names one.
OpenedWayland OpenWaylandDesktop();

}  // namespace desktop

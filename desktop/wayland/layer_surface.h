// `workbench run --root` on a Wayland compositor. The pixel sink is a layer surface of our own
// on the bottom layer of an output (above the wallpaper, below every window), covering it,
// taking no keyboard and no pointer, making no room for itself. Its backdrop pixels are
// transparent; what the programs draw is put into shared-memory buffers of our own, each brought
// up to date with only the pixels it lacks, and committed with a few tight boxes round what
// changed as its damage, paced by the compositor's frame callbacks and never more than fifty
// times a second. The surface is the compositor's connection's only role,
// so one object is both.
//
// The windows the snow settles on come from sway's IPC (SWAYSOCK) where there is one
// (sway_source.h); elsewhere no window is known. No key source: a Wayland client takes no key
// from others, so the hotkeys come from `workbench key`.
#pragma once

#include <string>

#include "desktop/mirror/real_desktop.h"

namespace desktop {

struct OpenedWayland {
  RealDesktop desktop;       // its connections empty when there is none
  bool unsupported = false;  // no compositor to reach, or one without layer surfaces
  std::string error;         // one line: why there is no desktop
  std::string note;          // one line when the windows cannot be known
};

// Connects to the compositor named by WAYLAND_DISPLAY, puts the surface on the output it chooses
// and waits for its size; connects to sway's socket too when SWAYSOCK names one.
OpenedWayland OpenWaylandDesktop();

}  // namespace desktop

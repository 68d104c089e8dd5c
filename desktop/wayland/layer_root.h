// The screen of `workbench run --root` on a Wayland compositor: a layer surface of our own on
// the bottom layer of an output (above the wallpaper, below every window), covering it, taking
// no keyboard and no pointer, making no room for itself. Its backdrop pixels are transparent;
// what the programs draw is put into shared-memory buffers of our own and only the tiles that
// changed are damaged and committed, paced by the compositor's frame callbacks and never more
// than fifty times a second.
//
// The windows the snow settles on come from sway's IPC (SWAYSOCK) where there is one; elsewhere
// no window is known. It is a DisplayRoot, so the root mirror drives it as it drives an X root.
// Losing the connection is not fatal: lost() turns true and every later call does nothing.
#pragma once

#include <memory>
#include <string>

#include "desktop/mirror/display_root.h"

namespace desktop {

struct OpenedLayerRoot {
  std::unique_ptr<DisplayRoot> root;  // null when there is none
  bool unsupported = false;           // no compositor to reach, or one without layer surfaces
  std::string error;                  // one line: why there is no root
  std::string note;                   // one line when the windows cannot be known
};

// Connects to the compositor named by WAYLAND_DISPLAY, puts the surface on the output it chooses
// and waits for its size.
OpenedLayerRoot OpenLayerRoot();

}  // namespace desktop

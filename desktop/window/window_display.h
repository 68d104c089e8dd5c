// The desktop's screen in an SDL2 window: the window converts, sends and presents only what
// changed since the last refresh, and draws an open requester over the picture.
#pragma once

#include <memory>
#include <string>

#include "desktop/display.h"

namespace desktop {

struct WindowRequest {
  int width = 0;  // the screen's
  int height = 0;
  int scale = 1;      // each screen pixel as scale x scale window pixels, if that fits
  std::string title;  // of the window
};

struct OpenedWindow {
  std::unique_ptr<Display> display;  // null when no window could be opened
  bool noDisplay = false;            // there is nothing to show a window on: run headless
  std::string message;  // one line: why there is no window, or that the scale was lowered
};

// An SDL2 window showing the screen at the requested scale, lowered until the window fits the
// display's usable area. It can be resized; the picture keeps its aspect.
OpenedWindow MakeWindowDisplay(const WindowRequest& request);

}  // namespace desktop

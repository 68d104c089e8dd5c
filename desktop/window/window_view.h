// The desktop's screen in an SDL2 window: the window converts, sends and presents only what
// changed since the last refresh, and draws an open requester over the picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/screen_view.h"

namespace desktop {

struct WindowRequest {
  int width = 0;  // the screen's
  int height = 0;
  int scale = 1;      // each screen pixel as scale x scale window pixels, if that fits
  std::string title;  // of the window
  // The window's icon: pens (0, the backdrop, left clear) shown in the screen's colours; none
  // when empty.
  std::vector<uint8_t> iconPens;
  int iconWidth = 0;
  int iconHeight = 0;
};

struct OpenedWindow {
  std::unique_ptr<ScreenView> view;  // null when no window could be opened
  bool noDisplay = false;            // there is nothing to show a window on: run headless
  std::string message;  // one line: why there is no window, or that the scale was lowered
};

// An SDL2 window showing the screen at the requested scale, lowered until the window fits the
// display's usable area, placed where the window manager chooses. It can be resized; the
// picture keeps its aspect.
OpenedWindow MakeWindowView(const WindowRequest& request);

}  // namespace desktop

// Where the desktop shows its screen: an SDL2 window, or nowhere (--headless). The desktop waits
// on the display for the user's input between refreshes and hands it the live bitmap to show at
// each one; the window converts, sends and presents only what changed since the last.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace desktop {

struct DisplayEvent {
  enum class Kind { Close, MouseDown, MouseUp, MouseMove, Key };
  Kind kind = Kind::Close;
  int x = 0;  // screen coordinates, for the mouse
  int y = 0;
  int clicks = 1;      // for MouseDown: 2 for the second press of a double click, and so on
  host::InputKey key;  // for Key
};

// A box drawn over the shown picture only (never into the bitmaps): an open requester.
struct Overlay {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;

  bool operator==(const Overlay&) const = default;
};

class Display {
 public:
  virtual ~Display() = default;
  // Waits up to timeout for input (no longer than that, however much arrives), then appends
  // whatever input has arrived; appends nothing when the time passed without any.
  virtual void Poll(std::vector<DisplayEvent>* events, std::chrono::milliseconds timeout) = 0;
  // Shows the machine's live bitmap with its colour map, and the overlay when there is one: only
  // the parts that changed since the last call (as the change marks say), and nothing when
  // nothing did.
  virtual void Present(host::Machine& machine, const Overlay* overlay) = 0;
  // The overlay button at screen point (x, y) as last shown, or -1.
  virtual int OverlayButtonAt(int x, int y) const = 0;
};

// A display that shows nothing and reports no input.
std::unique_ptr<Display> MakeHeadlessDisplay();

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
  std::unique_ptr<Display> display;  // null when no window could be opened
  bool noDisplay = false;            // there is nothing to show a window on: run headless
  std::string message;  // one line: why there is no window, or that the scale was lowered
};

// An SDL2 window showing the screen at the requested scale, lowered until the window fits the
// display's usable area, placed where the window manager chooses. It can be resized; the
// picture keeps its aspect.
OpenedWindow MakeWindowDisplay(const WindowRequest& request);

}  // namespace desktop

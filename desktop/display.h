// Where the desktop shows its screen: an SDL2 window, or nowhere (--headless). The desktop asks
// the display for the user's input once a frame and hands it the live bitmap to show.
#pragma once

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
};

class Display {
 public:
  virtual ~Display() = default;
  // Appends the input that arrived since the last call.
  virtual void Poll(std::vector<DisplayEvent>* events) = 0;
  // Shows the live bitmap with the colour map, and the overlay when there is one.
  virtual void Present(const host::MachineHeader& header, const uint8_t* live,
                       const Overlay* overlay) = 0;
  // The overlay button at screen point (x, y) as last shown, or -1.
  virtual int OverlayButtonAt(int x, int y) const = 0;
};

// A display that shows nothing and reports no input.
std::unique_ptr<Display> MakeHeadlessDisplay();
// An SDL2 window of the screen's size times scale; null with a one-line reason when there is no
// display to open it on.
std::unique_ptr<Display> MakeWindowDisplay(int width, int height, int scale, std::string* error);

}  // namespace desktop

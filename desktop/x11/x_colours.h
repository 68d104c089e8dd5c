// The X display's pixel values for the screen's colours (0x0RGB) on the visual drawn on: computed
// on a TrueColor visual (with the alpha bits given set), else allocated in its colour map, once
// each, and kept until Free.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace desktop {

class XColours {
 public:
  XColours(Display* display, int screen, Visual* visual, Colormap colormap, unsigned long opaque);

  unsigned long PixelOf(uint16_t rgb4);
  // Gives back the colours allocated; only while the connection lasts.
  void Free();

 private:
  static constexpr unsigned long kNoColour = ~0ul;

  Display* display_;
  int screen_;
  Visual* visual_;
  Colormap colormap_;
  unsigned long opaque_;
  std::array<unsigned long, 4096> colours_;
  std::vector<unsigned long> allocated_;
};

}  // namespace desktop

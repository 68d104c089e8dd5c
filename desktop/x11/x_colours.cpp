/*
 * Turns twelve-bit screen colours into pixel values for one visual, each worked out on first use
 * and then read from a table; those taken from the colour map are also listed, so that Free can
 * return them.
 */
#include "desktop/x11/x_colours.h"

#include "desktop/screen/colour.h"

namespace desktop {
namespace {

// One gun of eight bits placed in a TrueColor mask.
unsigned long Gun(uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctzl(mask);
  const int bits = __builtin_popcountl(mask);
  // A narrower mask keeps the value's top bits: 255 in mask 0xF800 (shift 11, 5 bits) gives 255 >>
  // 3 = 31, placed as 0xF800.
  const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                         : static_cast<unsigned long>(value) >> (8 - bits);
  return (scaled << shift) & mask;
}

}  // namespace

XColours::XColours(Display* display, int screen, Visual* visual, Colormap colormap,
                   unsigned long opaque)
    : display_(display), screen_(screen), visual_(visual), colormap_(colormap), opaque_(opaque) {
  colours_.fill(kNoColour);
}

unsigned long XColours::PixelOf(uint16_t rgb4) {
  unsigned long& pixel = colours_[rgb4 & 0xFFF];
  if (pixel != kNoColour) return pixel;
  const Rgb rgb = RgbOfRgb4(rgb4);
  if (visual_->c_class == TrueColor) {
    pixel = opaque_ | Gun(rgb.red, visual_->red_mask) | Gun(rgb.green, visual_->green_mask) |
            Gun(rgb.blue, visual_->blue_mask);
    return pixel;
  }
  XColor colour = {};
  // Times 257 spreads eight bits over sixteen: 255 becomes 65535, and 0 stays 0.
  colour.red = static_cast<unsigned short>(rgb.red * 257);
  colour.green = static_cast<unsigned short>(rgb.green * 257);
  colour.blue = static_cast<unsigned short>(rgb.blue * 257);
  if (XAllocColor(display_, colormap_, &colour)) {
    allocated_.push_back(colour.pixel);
    pixel = colour.pixel;
  } else {
    // A refused colour is white from then on, and stays off the list because nothing was allocated
    // for it.
    pixel = WhitePixel(display_, screen_);
  }
  return pixel;
}

void XColours::Free() {
  if (!allocated_.empty()) {
    XFreeColors(display_, colormap_, allocated_.data(), static_cast<int>(allocated_.size()), 0);
  }
  allocated_.clear();
}

}  // namespace desktop

// Colours at eight bits a gun, and the colour map's entries turned into them.
#pragma once

#include <cstdint>

namespace desktop {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour-map entry (0x0RGB, four bits a gun) at eight bits a gun.
inline Rgb RgbOfRgb4(uint16_t rgb4) {
  return {static_cast<uint8_t>(((rgb4 >> 8) & 0xF) * 17),
          static_cast<uint8_t>(((rgb4 >> 4) & 0xF) * 17), static_cast<uint8_t>((rgb4 & 0xF) * 17)};
}

}  // namespace desktop

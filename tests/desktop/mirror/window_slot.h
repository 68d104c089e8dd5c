// A window as a window source reports it, for the mirror's tests.
#pragma once

#include <cstdint>

#include "platform/host/machine.h"

namespace desktop_test {

inline host::WindowSlot WindowSlotAt(int32_t id, int x, int y, int width, int height) {
  host::WindowSlot window;
  window.used = 1;
  window.id = id;
  window.x = static_cast<int16_t>(x);
  window.y = static_cast<int16_t>(y);
  window.width = static_cast<int16_t>(width);
  window.height = static_cast<int16_t>(height);
  return window;
}

}  // namespace desktop_test

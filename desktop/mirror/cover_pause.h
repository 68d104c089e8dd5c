// Nothing spent behind a fullscreen window: while one window covers the whole screen (a video, a
// game), the programs behind it are switched off as the Exchange switches them (Disable), and on
// again (Enable) once it is uncovered. Only the programs it switched off are switched on: one
// the user switched off stays off.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace desktop {

// Whether one of the windows covers every pixel of a width x height screen.
bool ScreenCovered(const std::vector<host::WindowSlot>& windows, int width, int height);

class CoverPause {
 public:
  // Follows the windows as they now are; lookAgain: while covered, switch off the programs that
  // came since. A line for standard error in *note when the screen was covered or uncovered.
  void Follow(host::MachineHeader& header, bool covered, bool lookAgain, std::string* note);
  bool covered() const { return covered_; }

 private:
  // Switches off the active brokers not seen yet since the cover came; how many.
  size_t SwitchOff(host::MachineHeader& header);

  bool covered_ = false;
  std::vector<std::string> seen_;      // the brokers there while covered
  std::vector<std::string> switched_;  // those switched off by the cover, to switch on again
};

}  // namespace desktop

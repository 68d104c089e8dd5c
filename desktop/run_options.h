// The options of `workbench run`, parsed from one table that also gives their help.
#pragma once

#include <string>
#include <vector>

#include "desktop/command_row.h"
#include "platform/host/machine.h"

namespace desktop {

// The backdrop unless --backdrop says otherwise: nearly black, so that the stars' dimmest streaks
// are brighter than it and the snow shows white on it.
constexpr uint16_t kDefaultBackdrop = 0x001;

struct RunOptions {
  bool headless = false;  // no window at all
  bool root = false;      // the screen mirrors the X display's root window
  host::ScreenConfig screen{.backdrop = kDefaultBackdrop};  // --size, --depth, --backdrop, ...
  int scale = 1;              // each screen pixel shown as scale x scale window pixels
  std::string startupFolder;  // every executable in it is started; none when empty
};

// False with a one-line reason for an unknown option or a value out of range.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions* options, std::string* error);

// The options in the order the table lists them, for the usage line and help.
std::vector<OptionRow> RunOptionRows();

}  // namespace desktop

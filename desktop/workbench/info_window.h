// An icon's Information: its image and its tool types, each editable in place, Save and
// Cancel. Save writes the user's own copy of a program's icon (or the icon file given) with the
// checks `workbench icon set` makes: an unknown key or a bad number is refused in the window,
// and a value the program clamps is shown as the value it will use. A program reads its icon
// only at start, so Save says so, and offers to restart the program now.
#pragma once

#include <memory>
#include <string>

#include "desktop/workbench/own_window.h"

namespace desktop {

constexpr int32_t kInformationWindowId = 13;

// The window of target: a program's name (its user copy, or the installed icon until the first
// change) or an icon file NAME.info. Null, with a one-line reason, when it cannot be read.
std::unique_ptr<OwnWindow> MakeInformationWindow(const WorkbenchContext& context,
                                                 const std::string& target, std::string* error);

}  // namespace desktop

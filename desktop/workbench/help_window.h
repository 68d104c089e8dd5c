// Help: the running programs' hotkeys, read from their brokers, the mouse and how to quit; and
// About, the Workbench's version line.
#pragma once

#include <memory>

#include "desktop/workbench/own_window.h"

namespace desktop {

constexpr int32_t kHelpWindowId = 10;
constexpr int32_t kAboutWindowId = 11;

std::unique_ptr<OwnWindow> MakeHelpWindow(const WorkbenchContext& context);
std::unique_ptr<OwnWindow> MakeAboutWindow(const std::string& version);

}  // namespace desktop

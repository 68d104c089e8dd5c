// The Exchange: the brokers listed, and for the chosen one its title and description, its
// state that a click switches (Enable, Disable), Remove (Kill) and its program's Information.
#pragma once

#include <memory>

#include "desktop/workbench/own_window.h"

namespace desktop {

constexpr int32_t kExchangeWindowId = 12;

std::unique_ptr<OwnWindow> MakeExchangeWindow(const WorkbenchContext& context);

}  // namespace desktop

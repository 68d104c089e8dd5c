// The window table as the tools read it; the desktop alone writes it (PublishWindows).
#include <algorithm>

#include "platform/host/machine.h"

namespace host {

bool PublishedWindows(MachineHeader& header, std::vector<WindowSlot>* windows, std::string* error) {
  windows->clear();
  {
    const RegistryGuard guard(header);
    if (!guard.Held(error)) return false;
    for (const WindowSlot& slot : header.windows) {
      if (slot.used != 0) windows->push_back(slot);
    }
  }
  for (WindowSlot& window : *windows) window.title[kTextLength - 1] = '\0';
  std::stable_sort(windows->begin(), windows->end(),
                   [](const WindowSlot& a, const WindowSlot& b) { return a.depth < b.depth; });
  return true;
}

}  // namespace host

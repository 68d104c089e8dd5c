/*
 * Turns the covered state its caller passes in into disable and enable commands for the registered
 * brokers, acting on a change of state or, while covered, on a repeat look.
 */
#include "desktop/mirror/cover_pause.h"

#include <algorithm>

#include "platform/commodities.h"
#include "platform/host/exchange.h"

namespace desktop {

bool ScreenCovered(const std::vector<host::WindowSlot>& windows, int width, int height) {
  return std::any_of(windows.begin(), windows.end(), [&](const host::WindowSlot& window) {
    // Edges may lie beyond the screen: at 1920 x 1080, a window at -2,-2 of 1924 x 1084 covers it,
    // since -2 + 1924 = 1922. Two windows that fill it only together do not count.
    return window.x <= 0 && window.y <= 0 && window.x + window.width >= width &&
           window.y + window.height >= height;
  });
}

size_t CoverPause::SwitchOff(host::MachineHeader& header) {
  std::vector<host::BrokerView> brokers;
  if (!host::RegisteredBrokers(header, &brokers, nullptr)) return 0;
  size_t count = 0;
  for (const host::BrokerView& broker : brokers) {
    if (std::find(seen_.begin(), seen_.end(), broker.name) != seen_.end()) continue;
    // Noted before its state is checked, so a name is handled once per cover: a program the user
    // enables meanwhile stays on.
    seen_.push_back(broker.name);
    if (!broker.active) continue;  // off already: the user's choice, left as it is
    if (host::SendBrokerCommand(header, broker.name, CXCMD_DISABLE) == host::CommandResult::Sent) {
      switched_.push_back(broker.name);
      ++count;
    }
  }
  return count;
}

void CoverPause::Follow(host::MachineHeader& header, bool covered, bool lookAgain,
                        std::string* note) {
  if (covered && !covered_) {
    covered_ = true;
    const size_t count = SwitchOff(header);
    *note = "a window covers the whole screen: " + std::to_string(count) +
            " programs switched off until it is uncovered";
  } else if (covered && lookAgain) {
    SwitchOff(header);
  } else if (!covered && covered_) {
    covered_ = false;
    for (const std::string& name : switched_) {
      host::SendBrokerCommand(header, name, CXCMD_ENABLE);
    }
    *note = "the screen is uncovered: " + std::to_string(switched_.size()) +
            " programs switched on again";
    switched_.clear();
    // Without this the next cover would pass over every broker met during this one.
    seen_.clear();
  }
}

}  // namespace desktop

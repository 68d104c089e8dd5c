// Where the brokers' hotkeys come from on a real desktop, where the keyboard belongs to other
// windows: grabs of the X keyboard (x11/key_grabs.h), or none (NoKeys: the hotkeys then come
// from `workbench key` alone, as under Wayland, where a client takes no key from others).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"

namespace desktop {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes the keys of these hotkeys and lets go of the keys no longer among them.
  virtual void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) = 0;
  // The presses of those keys since the last call, as input events.
  virtual std::vector<host::InputKey> TakeKeys() = 0;
  // Lines to say on standard error since the last call (a hotkey out of reach).
  virtual std::vector<std::string> TakeNotes() = 0;
};

class NoKeys final : public KeySource {
 public:
  void GrabHotkeys(const std::vector<host::InputKey>&) override {}
  std::vector<host::InputKey> TakeKeys() override { return {}; }
  std::vector<std::string> TakeNotes() override { return {}; }
};

}  // namespace desktop

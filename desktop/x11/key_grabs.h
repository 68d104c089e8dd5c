// The brokers' hotkeys taken from the X keyboard: each one grabbed on the root window, with and
// without Num Lock and Caps Lock held, so that the lock keys' state does not matter; a press of
// a grabbed key comes back as the input event the desktop's own keyboard would have made.
//
// X modifiers cannot tell the left Shift or Alt from the right: a hotkey that names a side is
// grabbed on the modifier alone, and the side of a press is read from the keyboard's state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mirror/key_source.h"
#include "desktop/x11/x_connection.h"
#include "platform/host/machine.h"

namespace desktop {

class KeyGrabs {
 public:
  KeyGrabs(Display* display, Window root);

  // Grabs the keys of these hotkeys and lets go of those no longer among them. A key that
  // cannot be had (another client holds it, the keyboard has none) is said in one line in
  // *notes, once for the whole run; it is tried again when the hotkeys next change.
  void Grab(const std::vector<host::InputKey>& hotkeys, std::vector<std::string>* notes);
  // The keyboard's layout changed: the keys are looked up and grabbed again.
  void Remap();
  // A key press on the root, as an input event when it is one of the grabbed keys.
  std::optional<host::InputKey> Press(const XKeyEvent& event);
  // Lets go of every key.
  void Release();

 private:
  // One key with the modifiers it needs; grabbed also with each lock modifier it does not need.
  struct Chord {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    host::InputKey hotkey;  // the first hotkey asking for it
    bool operator==(const Chord& other) const {
      return keycode == other.keycode && modifiers == other.modifiers;
    }
  };

  void ReadModifiers();
  std::optional<Chord> ChordOf(const host::InputKey& hotkey) const;
  unsigned Ignorable(const Chord& chord) const;
  bool Take(const Chord& chord);
  void Untake(const Chord& chord);
  uint16_t Sides(uint16_t qualifiers) const;

  Display* display_;
  Window root_;
  unsigned altMask_ = Mod1Mask;
  unsigned numLockMask_ = Mod2Mask;
  unsigned commandMask_ = Mod4Mask;
  std::vector<host::InputKey> hotkeys_;  // as last asked for
  std::vector<Chord> held_;
  std::vector<std::string> told_;  // the hotkeys said to be out of reach
};

// The key source of an X display: the grabs above, fed the connection's key presses and told
// when the keyboard's layout changes.
class XKeySource final : public KeySource, private XListener {
 public:
  explicit XKeySource(std::shared_ptr<XConnection> connection);
  ~XKeySource() override;

  void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) override;
  std::vector<host::InputKey> TakeKeys() override { return std::exchange(pressed_, {}); }
  std::vector<std::string> TakeNotes() override { return std::exchange(notes_, {}); }

 private:
  void Handle(const XEvent& event) override;

  std::shared_ptr<XConnection> connection_;
  KeyGrabs grabs_;
  std::vector<host::InputKey> pressed_;
  std::vector<std::string> notes_;
};

}  // namespace desktop

#include "desktop/x11/key_grabs.h"

#include <X11/Xproto.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/host/input_description.h"

namespace desktop {
namespace {

struct KeyOfCode {
  uint16_t code;
  KeySym keysym;
};

// The desktop's keys other than letters and digits, and the X keys that make them.
constexpr KeyOfCode kNamedKeys[] = {
    {0x81, XK_F1},     {0x82, XK_F2},       {0x83, XK_F3},     {0x84, XK_F4},
    {0x85, XK_F5},     {0x86, XK_F6},       {0x87, XK_F7},     {0x88, XK_F8},
    {0x89, XK_F9},     {0x8A, XK_F10},      {0x1B, XK_Escape}, {0x09, XK_Tab},
    {0x0D, XK_Return}, {0x8D, XK_KP_Enter}, {0x20, XK_space},  {0x08, XK_BackSpace},
    {0x7F, XK_Delete}, {0x90, XK_Help},     {0x91, XK_Up},     {0x92, XK_Down},
    {0x93, XK_Left},   {0x94, XK_Right},
};

KeySym KeysymOf(uint16_t code) {
  if (code >= 'A' && code <= 'Z') return XK_a + (code - 'A');
  if (code >= '0' && code <= '9') return XK_0 + (code - '0');
  for (const KeyOfCode& key : kNamedKeys) {
    if (key.code == code) return key.keysym;
  }
  return NoSymbol;
}

constexpr uint16_t kShifts =
    host::QUALIFIER_LSHIFT | host::QUALIFIER_RSHIFT | host::QUALIFIER_EITHER_SHIFT;
constexpr uint16_t kAlts = host::QUALIFIER_LALT | host::QUALIFIER_RALT | host::QUALIFIER_EITHER_ALT;
constexpr uint16_t kCommands = host::QUALIFIER_LCOMMAND | host::QUALIFIER_RCOMMAND;

// A grab refused because another client holds the key comes back as BadAccess, later; the
// grabs are made between two syncs with this handler in place.
bool refused = false;
int NoteRefusal(Display*, XErrorEvent* error) {
  if (error->request_code == X_GrabKey && error->error_code == BadAccess) refused = true;
  return 0;
}

}  // namespace

KeyGrabs::KeyGrabs(Display* display, Window root) : display_(display), root_(root) {
  ReadModifiers();
}

// Which of Mod1 to Mod5 the Alt, Num Lock and Super keys are on, as the keyboard maps them.
void KeyGrabs::ReadModifiers() {
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (map == nullptr) return;
  const auto maskOf = [&](KeySym keysym, unsigned fallback) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    for (int modifier = Mod1MapIndex; code != 0 && modifier <= Mod5MapIndex; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        if (map->modifiermap[modifier * map->max_keypermod + i] == code) return 1u << modifier;
      }
    }
    return fallback;
  };
  altMask_ = maskOf(XK_Alt_L, Mod1Mask);
  numLockMask_ = maskOf(XK_Num_Lock, Mod2Mask);
  commandMask_ = maskOf(XK_Super_L, Mod4Mask);
  XFreeModifiermap(map);
}

std::optional<KeyGrabs::Chord> KeyGrabs::ChordOf(const host::InputKey& hotkey) const {
  const KeySym keysym = KeysymOf(hotkey.code);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
  if (keycode == 0) return std::nullopt;
  Chord chord;
  chord.keycode = keycode;
  chord.hotkey = hotkey;
  const uint16_t q = hotkey.qualifiers;
  if ((q & kShifts) != 0) chord.modifiers |= ShiftMask;
  if ((q & host::QUALIFIER_CONTROL) != 0) chord.modifiers |= ControlMask;
  if ((q & host::QUALIFIER_CAPSLOCK) != 0) chord.modifiers |= LockMask;
  if ((q & kAlts) != 0) chord.modifiers |= altMask_;
  if ((q & kCommands) != 0) chord.modifiers |= commandMask_;
  return chord;
}

// The lock modifiers a chord is grabbed with and without: Num Lock always, Caps Lock unless the
// hotkey asks for it.
unsigned KeyGrabs::Ignorable(const Chord& chord) const {
  return (numLockMask_ | LockMask) & ~chord.modifiers;
}

bool KeyGrabs::Take(const Chord& chord) {
  const unsigned ignorable = Ignorable(chord);
  XSync(display_, False);
  const XErrorHandler before = XSetErrorHandler(NoteRefusal);
  refused = false;
  // Every subset of the ignorable bits, the empty one included.
  for (unsigned extra = ignorable;; extra = (extra - 1) & ignorable) {
    XGrabKey(display_, static_cast<int>(chord.keycode), chord.modifiers | extra, root_, False,
             GrabModeAsync, GrabModeAsync);
    if (extra == 0) break;
  }
  XSync(display_, False);
  XSetErrorHandler(before);
  if (!refused) return true;
  Untake(chord);  // lets go of the variants that were had; another's grabs stay theirs
  return false;
}

void KeyGrabs::Untake(const Chord& chord) {
  const unsigned ignorable = Ignorable(chord);
  for (unsigned extra = ignorable;; extra = (extra - 1) & ignorable) {
    XUngrabKey(display_, static_cast<int>(chord.keycode), chord.modifiers | extra, root_);
    if (extra == 0) break;
  }
}

void KeyGrabs::Grab(const std::vector<host::InputKey>& hotkeys, std::vector<std::string>* notes) {
  hotkeys_ = hotkeys;
  std::vector<Chord> wanted;
  std::vector<host::InputKey> missing;
  for (const host::InputKey& hotkey : hotkeys) {
    const std::optional<Chord> chord = ChordOf(hotkey);
    if (!chord) {
      missing.push_back(hotkey);
    } else if (std::find(wanted.begin(), wanted.end(), *chord) == wanted.end()) {
      wanted.push_back(*chord);
    }
  }
  for (const Chord& chord : held_) {
    if (std::find(wanted.begin(), wanted.end(), chord) == wanted.end()) Untake(chord);
  }
  std::erase_if(held_, [&](const Chord& chord) {
    return std::find(wanted.begin(), wanted.end(), chord) == wanted.end();
  });
  const auto tell = [&](const host::InputKey& hotkey, const char* why) {
    const std::string name = host::DescribeInputKey(hotkey);
    if (std::find(told_.begin(), told_.end(), name) != told_.end()) return;
    told_.push_back(name);
    notes->push_back("the hotkey \"" + name + "\" cannot be taken from the X keyboard: " + why);
  };
  for (const host::InputKey& hotkey : missing) tell(hotkey, "the keyboard has no such key");
  for (const Chord& chord : wanted) {
    if (std::find(held_.begin(), held_.end(), chord) != held_.end()) continue;
    if (Take(chord)) {
      held_.push_back(chord);
    } else {
      tell(chord.hotkey, "another client holds it");
    }
  }
  XSync(display_, False);  // the keys let go of are free once this returns
}

// The server tells of a new layout whenever another keyboard types, as the first key sent through
// XTEST does, mostly with the same keys: the chords that stay are kept held throughout, so that a
// press right after the change is not lost, and only those that changed are let go and taken.
void KeyGrabs::Remap() {
  const unsigned numLockBefore = numLockMask_;
  ReadModifiers();
  if (numLockMask_ != numLockBefore) {
    // The variants held were taken with the old Num Lock: they are let go of as they were taken.
    const unsigned numLockNow = numLockMask_;
    numLockMask_ = numLockBefore;
    Release();
    numLockMask_ = numLockNow;
  }
  std::vector<std::string> ignored;  // what could not be had was said already, if at all
  Grab(hotkeys_, &ignored);
}

void KeyGrabs::Release() {
  for (const Chord& chord : held_) Untake(chord);
  held_.clear();
  XSync(display_, False);
}

// The sides of Shift, Alt and the command keys that are down, for the pairs qualifiers holds.
uint16_t KeyGrabs::Sides(uint16_t qualifiers) const {
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  const auto down = [&](KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  };
  uint16_t sides = 0;
  const auto side = [&](uint16_t pair, KeySym left, KeySym right, uint16_t leftBit,
                        uint16_t rightBit, uint16_t otherwise) {
    if ((qualifiers & pair) == 0) return;
    const uint16_t held = (down(left) ? leftBit : 0) | (down(right) ? rightBit : 0);
    sides |= held != 0 ? held : otherwise;
  };
  side(kShifts, XK_Shift_L, XK_Shift_R, host::QUALIFIER_LSHIFT, host::QUALIFIER_RSHIFT,
       host::QUALIFIER_EITHER_SHIFT);
  side(kAlts, XK_Alt_L, XK_Alt_R, host::QUALIFIER_LALT, host::QUALIFIER_RALT,
       host::QUALIFIER_EITHER_ALT);
  side(kCommands, XK_Super_L, XK_Super_R, host::QUALIFIER_LCOMMAND, host::QUALIFIER_RCOMMAND,
       host::QUALIFIER_LCOMMAND);
  return sides;
}

std::optional<host::InputKey> KeyGrabs::Press(const XKeyEvent& event) {
  const unsigned state = event.state & (ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask |
                                        Mod3Mask | Mod4Mask | Mod5Mask);
  const auto chord = std::find_if(held_.begin(), held_.end(), [&](const Chord& held) {
    return held.keycode == event.keycode && (state & ~Ignorable(held)) == held.modifiers;
  });
  if (chord == held_.end()) return std::nullopt;
  host::InputKey key;
  key.code = chord->hotkey.code;
  const unsigned modifiers = chord->modifiers;
  uint16_t pairs = 0;
  if ((modifiers & ShiftMask) != 0) pairs |= kShifts;
  if ((modifiers & altMask_) != 0) pairs |= kAlts;
  if ((modifiers & commandMask_) != 0) pairs |= kCommands;
  key.qualifiers = Sides(pairs);
  if ((modifiers & ControlMask) != 0) key.qualifiers |= host::QUALIFIER_CONTROL;
  if ((modifiers & LockMask) != 0) key.qualifiers |= host::QUALIFIER_CAPSLOCK;
  // The keypad is a key's own, not a modifier: the hotkey says whether it was meant.
  key.qualifiers |= chord->hotkey.qualifiers & host::QUALIFIER_NUMERICPAD;
  return key;
}

XKeySource::XKeySource(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)), grabs_(connection_->display(), connection_->root()) {
  connection_->Listen(this);
}

XKeySource::~XKeySource() {
  connection_->Forget(this);
  if (!connection_->lost()) grabs_.Release();
}

void XKeySource::GrabHotkeys(const std::vector<host::InputKey>& hotkeys) {
  if (!connection_->lost()) grabs_.Grab(hotkeys, &notes_);
}

void XKeySource::Handle(const XEvent& event) {
  if (event.type == KeyPress) {
    if (const std::optional<host::InputKey> key = grabs_.Press(event.xkey)) {
      pressed_.push_back(*key);
    }
  } else if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
    XMappingEvent mapping = event.xmapping;
    XRefreshKeyboardMapping(&mapping);
    grabs_.Remap();
  }
}

}  // namespace desktop

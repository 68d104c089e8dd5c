// Where the desktop shows its screen. Every way of showing it is one ScreenView: nowhere
// (--headless, in run.cpp), the Workbench window (window/), the user's own desktop (mirror/, on
// an X display or a Wayland compositor). The desktop's loop knows only this interface: it waits
// on the view for input between refreshes, hands it the live bitmap to show at each one, and
// closes it at the end. A view that is lost (its window closed, its server gone) says so as a
// Close event, as a user closing it would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace desktop {

struct ViewEvent {
  // Resized: what the view shows on is now width x height screen pixels (a mirrored root
  // resized): the screen is to be made again at that size.
  // Text: characters typed, as the keyboard's layout makes them (beside the Key events).
  enum class Kind { Close, MouseDown, MouseUp, MouseMove, Key, Resized, Text };
  Kind kind = Kind::Close;
  int x = 0;  // screen coordinates, for the mouse
  int y = 0;
  int clicks = 1;      // for MouseDown: 2 for the second press of a double click, and so on
  int button = 1;      // for MouseDown and MouseUp: 1 the select (left), 3 the menu (right)
  host::InputKey key;  // for Key
  int width = 0;       // for Resized
  int height = 0;
  std::string lost;  // for Close, when the view was lost: what became of it, in a line
  std::string text;  // for Text, in UTF-8
};

// An open requester, shown over the picture (never drawn into the bitmaps) or, by a view that
// cannot take the user's answer, told in a line.
struct Overlay {
  uint32_t serial = 0;  // the requester's: which one it is
  std::string title;
  std::string text;
  std::vector<std::string> buttons;

  bool operator==(const Overlay&) const = default;
};

class ScreenView {
 public:
  virtual ~ScreenView() = default;
  // Waits up to timeout for input with the view's own wait (no longer than that, however
  // much arrives), then appends whatever input has arrived; appends nothing when the time passed
  // without any. A lost view appends Close.
  virtual void Poll(std::vector<ViewEvent>* events, std::chrono::milliseconds timeout) = 0;
  // Shows the machine's live bitmap with its colour map, and the overlay when there is one: only
  // the parts that changed since the last call (as the change marks say), and nothing when
  // nothing did.
  virtual void Present(host::Machine& machine, const Overlay* overlay) = 0;
  // The overlay button at screen point (x, y) as last shown, or -1.
  virtual int OverlayButtonAt(int x, int y) const = 0;
  // Whether the screen must be looked at every frame period however quiet the machine is: the
  // view follows what other clients do (their windows), which only its refreshes see.
  virtual bool NeedsEveryRefresh() const = 0;
  // Gives back everything the view took where it shows (its window, the root's own picture);
  // nothing is shown after it. The loop's last call.
  virtual void Close() = 0;
};

}  // namespace desktop

// The X display's root window, as `workbench run --root` uses it: its size, the windows on it
// (what the reference mirrors), the hotkeys' keys, and the pixels the programs draw, sent to the
// backdrop: the root itself, a file manager's desktop window over it, or under a compositing
// manager a window of our own (see mirror/backdrop.h for how each is picked).
//
// The windows are the window manager's clients in its stacking list where it offers one (see
// mirror/stacking_list.h); else the root's children, the top-level windows.
// The top-level windows are read once and then followed through the root's SubstructureNotify
// events (creation, mapping, moves, resizes, restacking, reparenting); an event that does not fit
// what was read (a window or sibling never seen, a request about a window that has gone) means
// something was missed, and the whole tree is read again. Exposures of the root are reported, as
// the server has then painted its own background over whatever we had drawn there.
//
// Losing the connection (the server went away) is not fatal here: lost() turns true, and every
// later call does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/mirror_output.h"
#include "desktop/screen/geometry.h"
#include "platform/host/machine.h"

namespace desktop {

class DisplayRoot {
 public:
  // Connects to the display named by DISPLAY; null with a one-line reason when there is none or
  // it cannot be reached.
  static std::unique_ptr<DisplayRoot> Open(std::string* error);
  virtual ~DisplayRoot() = default;

  // What shows the screen, for messages: "X display", "Wayland compositor".
  virtual const char* kind() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Whether the connection to the server is gone.
  virtual bool lost() const = 0;
  // One line: what the pixels are drawn on (the root, a file manager's desktop window, or a
  // transparent window of our own under a compositor) and why.
  virtual std::string way() const = 0;
  // The X ids of windows that are part of the backdrop, not windows the snow settles on: the
  // desktop windows found (each client and its frame) and the window of our own.
  virtual std::vector<unsigned long> notWindows() const = 0;

  // Waits up to timeoutMs milliseconds for the server to send something, and reads what it sent
  // (for Poll to take); at once when the connection is lost.
  virtual void Wait(int timeoutMs) = 0;
  // Takes the events that arrived. True when the top-level windows changed since the last call
  // (the first call is always true).
  virtual bool Poll() = 0;
  // The windows that show on the screen, front first, at the geometry of their outermost frame
  // (borders included); their ids are the X window ids. Desktop windows are not among them.
  virtual const std::vector<host::WindowSlot>& windows() const = 0;
  // Whether the windows come from the window manager's stacking list (see stacking_list.h);
  // else they are the root's children, at their outer frames.
  virtual bool FollowsStackingList() const = 0;
  // Windows never to be listed, by X id (a window of the desktop's own).
  virtual void IgnoreWindows(std::vector<unsigned long> ids) = 0;
  // Areas of the root the server painted with its own background since the last call.
  virtual std::vector<Rect> TakeExposed() = 0;
  // Whether exposures may have gone unseen since the last call (the tree was read again): what
  // we drew anywhere may be gone.
  virtual bool TakeDoubt() = 0;

  // Takes the keys of these hotkeys from the X keyboard (grabbed on the root window) and lets go
  // of the keys no longer among them.
  virtual void GrabHotkeys(const std::vector<host::InputKey>& hotkeys) = 0;
  // The presses of those keys since the last call, as input events.
  virtual std::vector<host::InputKey> TakeKeys() = 0;
  // Lines to say on standard error since the last call (a hotkey out of reach).
  virtual std::vector<std::string> TakeNotes() = 0;

  // Whether the root changed size (RandR) since the last call; width() and height() tell the new.
  virtual bool TakeResized() = 0;

  // Sends one batch (each pen in its colour from palette, 0x0RGB per pen) and flushes it.
  virtual void Send(const MirrorBatch& batch, const uint16_t* palette) = 0;
  // Waits until the server has carried out everything sent.
  virtual void Sync() = 0;
};

}  // namespace desktop

// The windows a window manager lists: where it offers one (a live _NET_SUPPORTING_WM_CHECK
// window, and the root's _NET_CLIENT_LIST_STACKING), the mirror's windows are its clients in
// its stacking order, each at its frame: the client's geometry grown by the _NET_FRAME_EXTENTS
// the manager gives it. Only clients that show count (mapped, with every ancestor mapped);
// desktop windows (_NET_WM_WINDOW_TYPE_DESKTOP) never do, as they are the backdrop.
//
// Followed through events: the root's properties for the list and the manager's check window,
// each client's properties (extents, type, name) and structure, and the moves of the frames
// round them (the root's children, whose events the tree reader takes and hands on here).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/screen/geometry.h"
#include "platform/host/machine.h"

// After the machine: Xlib's macros (None, Bool, Status) would change its names.
#include <X11/Xlib.h>

namespace desktop {

// The window's children, bottom first, and its parent in *parent; none when it has gone.
std::vector<Window> Children(Display* display, Window window, Window* parent);
// The window's name: _NET_WM_NAME in UTF-8, else WM_NAME; empty when it has none.
std::string WindowName(Display* display, Window window);
// The slot of a window listed at frame (cut to the slot's 16-bit fields).
host::WindowSlot WindowSlotOf(Window id, const Rect& frame, const std::string& title);
// Whether a window, or a window inside it one level down, is a desktop window.
bool IsDesktopWindow(Display* display, Window window);

class StackingList {
 public:
  StackingList(Display* display, Window root);

  // Whether a window manager offers the list: the windows come from here, not from the tree.
  bool offered() const { return offered_; }
  // Looks again whether a manager offers the list and, if so, reads it and every client afresh
  // (after events were dropped, say).
  void Read();
  // Takes one event; true when the windows may have changed. Events about the root's children
  // (frames) come here too.
  bool Handle(const XEvent& event);
  // The clients that show, front first, at their frames.
  std::vector<host::WindowSlot> Windows();

 private:
  struct Client {
    Window id = 0;
    Window top = 0;  // the root's child that holds it: its frame, or itself
    Rect frame;
    bool shows = false;
    bool desktop = false;
    bool stale = true;  // its geometry and state to be read again
    std::string title;
  };

  bool ManagerAlive();
  std::vector<Window> ListedIds();
  // Reads the list; anew: every client described again, else only those not known yet.
  void ReadList(bool anew);
  void Describe(Client& client);
  void ReadGeometry(Client& client);
  Client* Find(Window id);
  void MarkFrame(Window top);

  Display* display_;
  Window root_;
  Atom check_, list_, extents_, type_, typeDesktop_, name_;
  bool offered_ = false;
  Window manager_ = 0;           // the manager's check window
  std::vector<Client> clients_;  // bottom first, as listed
};

}  // namespace desktop

// The windows a window manager lists, as a window source: where it offers one (a live
// _NET_SUPPORTING_WM_CHECK window, and the root's _NET_CLIENT_LIST_STACKING), its clients in its
// stacking order, each at its frame: the client's geometry grown by the _NET_FRAME_EXTENTS the
// manager gives it. Only clients that show count (mapped, with every ancestor mapped); desktop
// windows (_NET_WM_WINDOW_TYPE_DESKTOP) never do, as they are the backdrop. Where no manager
// offers the list, it lists nothing (offered() says which).
//
// Followed through the connection's events: the root's properties for the list and the
// manager's check window, each client's properties (extents, type, name) and structure, and the
// moves of the frames round them (the root's children).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/mirror/window_source.h"
#include "desktop/screen/geometry.h"
#include "desktop/x11/x_connection.h"
#include "platform/host/machine.h"

namespace desktop {

// The window's children, bottom first, and its parent in *parent; none when it has gone.
std::vector<Window> Children(Display* display, Window window, Window* parent);
// The window's name: _NET_WM_NAME in UTF-8, else WM_NAME; empty when it has none.
std::string WindowName(Display* display, Window window);
// The slot of a window listed at frame (cut to the slot's 16-bit fields).
host::WindowSlot WindowSlotOf(Window id, const Rect& frame, const std::string& title);
// Whether a window, or a window inside it one level down, is a desktop window.
bool IsDesktopWindow(Display* display, Window window);

class StackingList final : public WindowSource, private XListener {
 public:
  explicit StackingList(std::shared_ptr<XConnection> connection);
  ~StackingList() override;

  // Whether a window manager offers the list.
  bool offered() const { return offered_; }
  // The output is not looked at: the root spans every monitor.
  bool Poll(const std::string& output) override;
  // The clients that show, front first, at their frames.
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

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

  // Looks again whether a manager offers the list and, if so, reads it and every client afresh.
  void Read();
  // Takes one event; the windows may have changed when it was about the list or a client.
  void Handle(const XEvent& event) override;
  bool Takes(const XEvent& event);
  bool ManagerAlive();
  std::vector<Window> ListedIds();
  // Reads the list; anew: every client described again, else only those not known yet.
  void ReadList(bool anew);
  void Describe(Client& client);
  void ReadGeometry(Client& client);
  Client* Find(Window id);
  void MarkFrame(Window top);

  std::shared_ptr<XConnection> connection_;
  Display* display_;
  Window root_;
  Atom check_, list_, extents_, type_, typeDesktop_, name_;
  bool offered_ = false;
  bool changed_ = true;
  Window manager_ = 0;           // the manager's check window
  std::vector<Client> clients_;  // bottom first, as listed
  std::vector<host::WindowSlot> windows_;
};

}  // namespace desktop

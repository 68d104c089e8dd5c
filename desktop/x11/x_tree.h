// The window tree of an X display as a window source: the root's children, the top-level
// windows, that show, at their outer frames (borders included); desktop windows are not among
// them. The windows where no window manager offers a stacking list (x_windows.h).
//
// The top-level windows are read once and then followed through the root's SubstructureNotify
// events (creation, mapping, moves, resizes, restacking, reparenting); an event that does not fit
// what was read (a window or sibling never seen, a request about a window that has gone) means
// something was missed, and the whole tree is read again. How they stack is told to the other
// roles (XConnection::Restacked), so that a window of the sink's own keeps its place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/window_source.h"
#include "desktop/screen/geometry.h"
#include "desktop/x11/x_connection.h"

namespace desktop {

class XWindowTree final : public WindowSource, private XListener {
 public:
  explicit XWindowTree(std::shared_ptr<XConnection> connection);
  ~XWindowTree() override;

  // The output is not looked at: the root spans every monitor.
  bool Poll(const std::string& output) override;
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

 private:
  // A child of the root window as the events tell it, in the root's stacking order.
  struct TopLevel {
    Window id = 0;
    Rect frame;  // the outer corner and size, borders included
    bool mapped = false;
    bool inputOnly = false;  // draws nothing: covers nothing
    bool described = false;  // class and title read
    bool desktop = false;    // a desktop window: the backdrop, not a window
    std::string title;
  };

  void Handle(const XEvent& event) override;
  void ReadTree();
  bool Describe(TopLevel& top);
  std::string Title(Window window);
  TopLevel* Find(Window id);
  size_t IndexOf(const TopLevel* top) const { return static_cast<size_t>(top - tops_.data()); }
  void Restack(TopLevel* top, size_t place);
  TopLevel* Known(Window id);
  void OnCreate(const XCreateWindowEvent& event);
  void Remove(Window id);
  void OnMap(Window id);
  void OnConfigure(const XConfigureEvent& event);
  void OnReparent(const XReparentEvent& event);
  void TellStack();
  void Publish();

  std::shared_ptr<XConnection> connection_;
  ::Display* display_;
  Window root_;
  bool reread_ = false;
  bool changed_ = false;
  std::vector<TopLevel> tops_;  // bottom first
  std::vector<StackedWindow> stack_;
  std::vector<host::WindowSlot> windows_;
};

}  // namespace desktop

// The window source of an X display: the window manager's clients in its stacking list where it
// offers one (stacking_list.h), each at the frame it draws round them; else the root's children,
// the top-level windows, at their outer frames. Desktop windows and the backdrop's windows
// (XConnection::backdropWindows) are never among them.
//
// The top-level windows are read once and then followed through the root's SubstructureNotify
// events (creation, mapping, moves, resizes, restacking, reparenting); an event that does not fit
// what was read (a window or sibling never seen, a request about a window that has gone) means
// something was missed, and the whole tree is read again. Whether a window manager offers the
// list is looked at again as it comes and goes, so the source follows either as it changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/window_source.h"
#include "desktop/screen/geometry.h"
#include "desktop/x11/stacking_list.h"
#include "desktop/x11/x_connection.h"

namespace desktop {

class XWindowSource final : public WindowSource, private XListener {
 public:
  explicit XWindowSource(std::shared_ptr<XConnection> connection);
  ~XWindowSource() override;

  // The output is not looked at: the root spans every monitor.
  bool Poll(const std::string& output) override;
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

  // Whether the windows come from the window manager's stacking list; else they are the root's
  // children, at their outer frames.
  bool FollowsStackingList() const { return stacking_.offered(); }
  // Windows never to be listed, by X id, beside the backdrop's.
  void IgnoreWindows(std::vector<unsigned long> ids);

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
  bool Ignored(unsigned long id) const;
  void Publish();

  std::shared_ptr<XConnection> connection_;
  ::Display* display_;
  Window root_;
  bool reread_ = false;
  bool changed_ = false;
  std::vector<TopLevel> tops_;  // bottom first
  std::vector<StackedWindow> stack_;
  std::vector<host::WindowSlot> windows_;
  StackingList stacking_;
  std::vector<unsigned long> ignored_;  // as IgnoreWindows asked
  std::vector<Window> backdrop_;        // the connection's backdrop windows, as last published
};

}  // namespace desktop

// The window source of an X display: the window manager's clients in its stacking list where a
// manager offers one (stacking_list.h), each at the frame it draws round them; else the window
// tree, the root's children at their outer frames (x_tree.h). Both are followed all the while,
// so that a window manager that starts or ends while the desktop runs is followed at once. The
// backdrop's windows (XConnection::backdropWindows) are never among them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/window_source.h"
#include "desktop/x11/stacking_list.h"
#include "desktop/x11/x_connection.h"
#include "desktop/x11/x_tree.h"

namespace desktop {

class XWindowSource final : public WindowSource {
 public:
  explicit XWindowSource(std::shared_ptr<XConnection> connection);

  bool Poll(const std::string& output) override;
  const std::vector<host::WindowSlot>& windows() const override { return windows_; }

  // Whether the windows come from the window manager's stacking list; else from the tree.
  bool FollowsStackingList() const { return list_.offered(); }
  // Windows never to be listed, by X id, beside the backdrop's.
  void IgnoreWindows(std::vector<unsigned long> ids);

 private:
  bool Ignored(unsigned long id) const;

  std::shared_ptr<XConnection> connection_;
  XWindowTree tree_;  // followed even under a list: it tells the other roles how windows stack
  StackingList list_;
  bool first_ = true;
  bool listed_ = false;                 // the windows came from the list last time
  bool ignoring_ = false;               // IgnoreWindows changed what to leave out
  std::vector<unsigned long> ignored_;  // as IgnoreWindows asked
  std::vector<Window> backdrop_;        // the connection's backdrop windows, as last taken
  std::vector<host::WindowSlot> windows_;
};

}  // namespace desktop

/*
 * Serves windows from one of two polled sources, the stacking list while it is offered and the
 * tree otherwise, leaving out the ignored and backdrop ones.
 */
#include "desktop/x11/x_windows.h"

#include <algorithm>
#include <utility>

namespace desktop {

XWindowSource::XWindowSource(std::shared_ptr<XConnection> connection)
    : connection_(connection), tree_(connection), list_(connection) {}

bool XWindowSource::Poll(const std::string& output) {
  // Both sources are polled before either result is tested: a short-circuit could skip the tree's
  // Poll, which passes the stacking order on.
  const bool treeChanged = tree_.Poll(output);
  const bool listChanged = list_.Poll(output);
  const bool listed = list_.offered();
  const bool changed = std::exchange(first_, false) || std::exchange(ignoring_, false) ||
                       listed != listed_ || (listed ? listChanged : treeChanged) ||
                       connection_->backdropWindows() != backdrop_;
  if (!changed || connection_->lost()) return false;
  listed_ = listed;
  // Taken before the loop, because Ignored filters against this copy.
  backdrop_ = connection_->backdropWindows();
  windows_.clear();
  for (const host::WindowSlot& window : listed ? list_.windows() : tree_.windows()) {
    if (!Ignored(static_cast<uint32_t>(window.id))) windows_.push_back(window);
  }
  return true;
}

void XWindowSource::IgnoreWindows(std::vector<unsigned long> ids) {
  ignored_ = std::move(ids);
  // Makes the next Poll filter again even when neither source has changed.
  ignoring_ = true;
}

bool XWindowSource::Ignored(unsigned long id) const {
  return std::find(ignored_.begin(), ignored_.end(), id) != ignored_.end() ||
         std::find(backdrop_.begin(), backdrop_.end(), id) != backdrop_.end();
}

}  // namespace desktop

// Where a real desktop's windows come from, for the scene that follows them (mirror_scene.h):
// the window manager's stacking list or the window tree on X11 (x11/x_windows.h), sway's IPC
// under Wayland (wayland/sway_source.h), or nothing at all (NoWindows). Its news arrive on a
// connection (connection.h) and are taken at each refresh.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"

namespace desktop {

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // Takes what its connection brought. True when the windows changed since the last call (the
  // first call is always true). output names the output the screen shows (PixelSink::output);
  // empty: the whole display, or the only output there is.
  virtual bool Poll(const std::string& output) = 0;
  // The windows that show, front first, each at its outermost frame (borders and title bar
  // included) in screen coordinates.
  virtual const std::vector<host::WindowSlot>& windows() const = 0;
};

// A desktop that does not say where its windows are: the snow settles only where the programs
// find more than background.
class NoWindows final : public WindowSource {
 public:
  bool Poll(const std::string&) override { return std::exchange(first_, false); }
  const std::vector<host::WindowSlot>& windows() const override { return none_; }

 private:
  bool first_ = true;
  std::vector<host::WindowSlot> none_;
};

}  // namespace desktop

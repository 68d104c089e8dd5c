// The desktop of `workbench run --root`: its screen mirrors an X display's root window. The real
// top-level windows are followed into the reference (so snow settles on them), and what the
// programs draw is shown on the root window: only the pixels that changed, one batch a refresh.
// At the end every pixel is given back: the root shows its own background again.
//
//   desktop::RootMirror mirror(std::move(root), machine);
//   while (running) { mirror.Follow(); ...; mirror.Present(); }
//   mirror.GiveBack();
#pragma once

#include <memory>
#include <vector>

#include "desktop/damage.h"
#include "desktop/display_root.h"
#include "desktop/mirror_output.h"
#include "desktop/mirror_scene.h"
#include "platform/host/machine.h"

namespace desktop {

class RootMirror {
 public:
  // Draws the windows now on root into both bitmaps of machine, whose screen has root's size.
  RootMirror(std::unique_ptr<DisplayRoot> root, host::Machine& machine);

  // Takes the display's events: changed windows are redrawn into the reference (and live) as
  // `window move` does, exposed parts of the root are to be drawn again, the brokers' hotkeys are
  // taken from the X keyboard and their presses delivered as `workbench key` delivers one. False
  // once the display is lost.
  bool Follow();
  // Sends what changed on the live screen since the last call, if anything did.
  void Present();
  // Gives every pixel we drew back to the root and waits until the server has done it.
  void GiveBack();

  bool lost() const { return root_->lost(); }
  const MirrorScene& scene() const { return scene_; }

 private:
  static constexpr unsigned kSweepPeriod = 50;  // refreshes: a second

  void FollowHotkeys();

  std::unique_ptr<DisplayRoot> root_;
  host::Machine& machine_;
  MirrorScene scene_;
  ScreenDamage damage_;
  MirrorOutput output_;
  unsigned refreshes_ = 0;
  std::vector<Rect> areas_;      // to look at in the next Present: changed, redrawn or exposed
  bool windowsWaiting_ = false;  // a change of the windows not redrawn yet: the lock was held
  std::vector<host::InputKey> hotkeys_;  // of the active brokers, as last grabbed
};

}  // namespace desktop

// The desktop of `workbench run --root`: its screen mirrors an X display's root window, and the
// mirror is its display. The real top-level windows are followed into the reference (so snow
// settles on them), and what the programs draw is shown on the backdrop: only the pixels that
// changed, one batch a refresh. The backdrop is the root window, a file manager's desktop window
// over it, or under a compositing manager a shaped window of the desktop's own (backdrop.h says
// how it is picked and how each gives pixels back); the mirror itself does not know which. Its
// input is the brokers' hotkeys, taken from the X keyboard; an open requester is told on
// standard error, once. In its Close every pixel is given back: the backdrop shows its own
// picture again.
//
//   auto mirror = std::make_unique<desktop::RootMirror>(std::move(root), machine);
//   while (running) { mirror->Poll(&events, timeout); ...; mirror->Present(machine, overlay); }
//   mirror->Close();
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/display.h"
#include "desktop/mirror/display_root.h"
#include "desktop/mirror/mirror_output.h"
#include "desktop/mirror/mirror_scene.h"
#include "desktop/screen/damage.h"
#include "platform/host/machine.h"

namespace desktop {

// The screen of a mirror: the root window's size, 8 bit-planes and no title bar. False with a
// one-line reason when the root is larger than a screen can be.
bool MirrorScreen(const DisplayRoot& root, host::ScreenConfig* screen, std::string* error);

class RootMirror : public Display {
 public:
  // Draws the windows now on root into both bitmaps of machine, whose screen has root's size
  // (MirrorScreen). The machine outlives the mirror.
  RootMirror(std::unique_ptr<DisplayRoot> root, host::Machine& machine);
  ~RootMirror() override;

  // Waits on the X connection; reports the hotkeys pressed since the last call (each as a press
  // and a release, as `workbench key` types one), Resized when the root has another size than
  // the screen, and Close once the connection is lost.
  void Poll(std::vector<DisplayEvent>* events, std::chrono::milliseconds timeout) override;
  // Follows the windows, then sends what changed on the machine's live screen since the last
  // call, if anything did.
  void Present(host::Machine& machine, const Overlay* overlay) override;
  int OverlayButtonAt(int, int) const override { return -1; }
  // Only its refreshes see other clients' windows move.
  bool NeedsEveryRefresh() const override { return true; }
  // Gives every pixel we drew back to the root and waits until the server has done it.
  void Close() override;

  const MirrorScene& scene() const { return scene_; }

 private:
  static constexpr unsigned kSweepPeriod = 50;  // refreshes: a second

  // Takes the display's events: changed windows are redrawn into the reference (and live) as
  // `window move` does, exposed parts of the root are to be drawn again.
  void Follow();
  // The hotkeys of the active brokers are grabbed as they come and go.
  void FollowHotkeys();
  // The requester in one line, once for each.
  void Tell(const Overlay& overlay);

  std::unique_ptr<DisplayRoot> root_;
  host::Machine& machine_;
  MirrorScene scene_;
  ScreenDamage damage_;
  MirrorOutput output_;
  unsigned refreshes_ = 0;
  std::vector<Rect> areas_;      // to look at in the next Present: changed, redrawn or exposed
  bool windowsWaiting_ = false;  // a change of the windows not redrawn yet: the lock was held
  uint32_t toldRequester_ = 0;   // the serial of the last requester told
  bool resized_ = false;         // the root's new size is yet to be reported
  std::vector<host::InputKey> hotkeys_;  // of the active brokers, as last grabbed
  bool closed_ = false;
};

}  // namespace desktop

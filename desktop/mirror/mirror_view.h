// The view of `workbench run --root`: the desktop's screen mirrors the user's own desktop (an X
// display, a Wayland compositor: real_desktop.h). The real windows, as the window source tells
// them, are followed into the desktop's scene (so snow settles on them), and what the programs
// draw is sent to the pixel sink: only the pixels that changed, one batch a refresh. The view
// does not know what the sink draws on. Its input is the brokers' hotkeys, from the key source;
// an open requester is told on standard error, once. In its Close every pixel is given back: the
// sink shows its own picture again.
//
//   auto view = std::make_unique<desktop::MirrorView>(std::move(real), machine, scene);
//   while (running) { view->Poll(&events, timeout); ...; view->Present(machine, overlay); }
//   view->Close();
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/cover_pause.h"
#include "desktop/mirror/mirror_output.h"
#include "desktop/mirror/real_desktop.h"
#include "desktop/screen/damage.h"
#include "desktop/screen/scene.h"
#include "desktop/screen_view.h"
#include "platform/host/machine.h"

namespace desktop {

// The screen of a mirror: the sink's size, 8 bit-planes and no title bar. False with a
// one-line reason when that is larger than a screen can be.
bool MirrorScreen(const RealDesktop& real, host::ScreenConfig* screen, std::string* error);

class MirrorView : public ScreenView {
 public:
  // Makes scene a mirror of machine's screen (which has the sink's size, MirrorScreen) showing
  // the windows now on the real desktop, and draws it into both bitmaps. The machine and the
  // scene outlive the view.
  MirrorView(RealDesktop real, host::Machine& machine, DesktopScene& scene);
  ~MirrorView() override;

  // Waits on the real desktop's connections; reports the hotkeys pressed since the last call
  // (each as a press and a release, as `workbench key` types one), Resized once the sink has
  // another size than the screen, and Close once the display's connection is lost.
  void Poll(std::vector<ViewEvent>* events, std::chrono::milliseconds timeout) override;
  // Follows the windows, then sends what changed on the machine's live screen since the last
  // call, if anything did.
  void Present(host::Machine& machine, const Overlay* overlay) override;
  int OverlayButtonAt(int, int) const override { return -1; }
  // Only its refreshes see other clients' windows move.
  bool NeedsEveryRefresh() const override { return true; }
  // Gives every pixel we drew back to the sink and waits until it has done it.
  void Close() override;

  // Draws on sink from now on: the old sink is given back every pixel first, and the new one is
  // sent every pixel the programs show.
  void ReplaceSink(std::shared_ptr<PixelSink> sink);
  // Takes the windows from source from its next refresh on.
  void ReplaceWindowSource(std::unique_ptr<WindowSource> source);

 private:
  static constexpr unsigned kSweepPeriod = 50;  // refreshes: a second

  void Wait(std::chrono::milliseconds timeout);
  // Takes the real desktop's news: changed windows are redrawn into the reference (and live)
  // as `window move` does, exposed parts of the sink are to be drawn again.
  void Follow();
  // The hotkeys of the active brokers are grabbed as they come and go.
  void FollowHotkeys();
  // The requester in one line, once for each.
  void Tell(const Overlay& overlay);
  // Gives back every pixel the sink shows, and waits until it has.
  void GiveBack();

  RealDesktop real_;
  host::Machine& machine_;
  DesktopScene& scene_;
  ScreenDamage damage_;
  MirrorOutput output_;
  CoverPause pause_;  // the programs switched off behind a window over the whole screen
  unsigned refreshes_ = 0;
  std::vector<Rect> areas_;         // to look at in the next Present: changed, redrawn or exposed
  bool windowsWaiting_ = false;     // a change of the windows not redrawn yet: the lock was held
  std::vector<uint8_t> obstacles_;  // the sink's icons, as last taken
  bool obstaclesWaiting_ = false;   // taken but not redrawn yet: the lock was held
  uint32_t toldRequester_ = 0;      // the serial of the last requester told
  bool resized_ = false;            // the sink's new size is yet to be reported
  bool resizeTold_ = false;
  std::vector<host::InputKey> hotkeys_;  // of the active brokers, as last grabbed
  std::vector<Connection*> waiting_;     // waited on, as ready_ lists them
  std::vector<pollfd> ready_;
  bool closed_ = false;
};

}  // namespace desktop

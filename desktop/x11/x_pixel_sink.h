// The pixel sink of an X display: the backdrop that what the display shows calls for (backdrop.h:
// the root window, or a window of the desktop's own above a file manager's desktop window or
// under a compositing manager), drawn on in the pens' colours as the display makes them
// (x_colours.h). The exposures of what it draws on are taken from the connection's events; a
// window of its own is kept in its place in the stack as the window source sees the stack
// change. When a compositor starts or ends, or a desktop window comes or goes, it names the
// sink that draws the new way (Successor).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mirror/pixel_sink.h"
#include "desktop/x11/backdrop.h"
#include "desktop/x11/root_picture.h"
#include "desktop/x11/tile_painter.h"
#include "desktop/x11/x_colours.h"
#include "desktop/x11/x_connection.h"
#include "desktop/x11/x_image.h"

namespace desktop {

class XPixelSink final : public PixelSink, private XListener {
 public:
  // Picks the backdrop for what the display shows (looked at here when not given); tells the
  // connection which windows are the backdrop's.
  explicit XPixelSink(std::shared_ptr<XConnection> connection);
  XPixelSink(std::shared_ptr<XConnection> connection, BackdropScene scene);
  ~XPixelSink() override;

  std::string way() const override { return backdrop_.description(); }
  int width() const override { return connection_->width(); }
  int height() const override { return connection_->height(); }
  std::string output() const override { return ""; }  // the root spans every monitor
  std::vector<Rect> TakeExposed() override { return std::exchange(exposed_, {}); }
  void Send(const PixelBatch& batch, const uint16_t* palette) override;
  void Sync() override;
  bool TakeObstacles(std::vector<uint8_t>* mask) override;
  std::shared_ptr<PixelSink> Successor() override;

 private:
  void Handle(const XEvent& event) override;
  void Restacked(const std::vector<StackedWindow>& stack) override;
  void Exposed(const Rect& area);

  std::shared_ptr<XConnection> connection_;
  Backdrop backdrop_;
  XColours colours_;
  std::unique_ptr<XImageBuffer> image_;       // the picture of the transparent window
  std::unique_ptr<RootPicture> rootPicture_;  // on the bare root
  std::optional<TilePainter> painter_;        // on the bare root or the transparent window
  GC gc_ = nullptr;
  std::vector<Window> backdropWindows_;  // as told to the connection
  std::vector<Rect> exposed_;
  std::vector<Rect> damaged_;  // what the file manager painted, as last taken
  bool iconsStale_ = false;    // the file manager painted since its icons were last read
  std::chrono::steady_clock::time_point iconsRead_;
  bool iconsTold_ = false;  // that they cannot be told from the wallpaper
  int fixesEvent_ = -1;     // the first event code of XFixes, or -1 without it
  bool lookAgain_ = false;  // the compositor or the windows may have changed
  Atom clientList_ = 0;
  int madeWidth_ = width();  // the root's size when the sink was made
  int madeHeight_ = height();
};

}  // namespace desktop

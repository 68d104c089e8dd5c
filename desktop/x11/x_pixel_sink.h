// The pixel sink of an X display: the backdrop found at start (backdrop.h: the root window, a
// file manager's desktop window over it, or under a compositing manager a shaped window of the
// desktop's own), drawn on in the pens' colours as the display makes them (x_colours.h); on the
// bare root and a 32-bit window of our own a tile at a time (tile_painter.h). The
// exposures of what it draws on are taken from the connection's events; a window of its own is
// kept in its place in the stack as the window source sees the stack change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/mirror/pixel_sink.h"
#include "desktop/x11/backdrop.h"
#include "desktop/x11/tile_painter.h"
#include "desktop/x11/x_colours.h"
#include "desktop/x11/x_connection.h"
#include "desktop/x11/x_image.h"

namespace desktop {

class XPixelSink final : public PixelSink, private XListener {
 public:
  // Looks at the display and picks the backdrop; tells the connection which windows are the
  // backdrop's.
  explicit XPixelSink(std::shared_ptr<XConnection> connection);
  ~XPixelSink() override;

  std::string way() const override { return backdrop_.description(); }
  int width() const override { return connection_->width(); }
  int height() const override { return connection_->height(); }
  std::string output() const override { return ""; }  // the root spans every monitor
  std::vector<Rect> TakeExposed() override { return std::exchange(exposed_, {}); }
  void Send(const PixelBatch& batch, const uint16_t* palette) override;
  void Sync() override;

 private:
  void Handle(const XEvent& event) override;
  void Restacked(const std::vector<StackedWindow>& stack) override;

  std::shared_ptr<XConnection> connection_;
  Backdrop backdrop_;
  XColours colours_;
  std::unique_ptr<XImageBuffer> image_;  // the picture of a 32-bit window of our own
  std::optional<TilePainter> painter_;   // on the bare root or that window
  GC gc_ = nullptr;
  std::vector<Window> backdropWindows_;  // as told to the connection
  std::vector<Rect> exposed_;
};

}  // namespace desktop

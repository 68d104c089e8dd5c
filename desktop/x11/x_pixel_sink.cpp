#include "desktop/x11/x_pixel_sink.h"

#include <utility>

namespace desktop {

XPixelSink::XPixelSink(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)),
      backdrop_(connection_->display(), connection_->screen()),
      colours_(connection_->display(), connection_->screen()) {
  ::Display* display = connection_->display();
  XGCValues values = {};
  values.graphics_exposures = False;
  values.subwindow_mode = ClipByChildren;  // never over a window, whatever the reference says
  gc_ = XCreateGC(display, backdrop_.target(), GCGraphicsExposures | GCSubwindowMode, &values);
  if (backdrop_.kind() == BackdropKind::DesktopWindow) {
    connection_->SelectInput(backdrop_.target(), this, ExposureMask);
  }
  if (backdrop_.kind() == BackdropKind::Root) painter_.emplace(display, backdrop_.target());
  if (backdrop_.visual() != nullptr) {
    image_ = std::make_unique<XImageBuffer>(display, backdrop_.visual(), 32, width(), height());
    if (image_->ok()) {
      painter_.emplace(display, backdrop_.target(), image_.get());
    }
  }
  backdropWindows_ = backdrop_.desktopWindows();
  if (backdrop_.ownWindow() != 0) backdropWindows_.push_back(backdrop_.ownWindow());
  connection_->SetBackdropWindows(backdropWindows_);
  connection_->Listen(this);
}

XPixelSink::~XPixelSink() {
  connection_->Forget(this);
  if (backdrop_.kind() == BackdropKind::DesktopWindow) {
    connection_->SelectInput(backdrop_.target(), this, 0);
  }
  // Unless a sink that replaces this one said its own already.
  if (connection_->backdropWindows() == backdropWindows_) connection_->SetBackdropWindows({});
  if (!connection_->lost()) colours_.Free();
  backdrop_.Release();
  // Freed even when the connection is lost: Xlib then sends nothing, but the record is its own.
  XFreeGC(connection_->display(), gc_);
}

void XPixelSink::Send(const PixelBatch& batch, const uint16_t* palette) {
  if (connection_->lost()) return;
  // On a 32-bit window a pen's pixel is opaque; its pixels cleared are transparent.
  const auto pixelOf = [&](uint8_t pen) {
    return colours_.PixelOf(palette[pen]) | backdrop_.alphaBits();
  };
  if (painter_) {
    painter_->Send(batch, width(), height(), gc_, pixelOf);
  } else {
    backdrop_.Send(batch, gc_, pixelOf);
  }
  XFlush(connection_->display());
}

void XPixelSink::Sync() {
  if (!connection_->lost()) XSync(connection_->display(), False);
}

// Exposures of what we draw on: the server has painted its own background over whatever we had
// drawn there.
void XPixelSink::Handle(const XEvent& event) {
  if (event.type != Expose || event.xexpose.window != backdrop_.target()) return;
  const Rect area = {event.xexpose.x + backdrop_.originX(), event.xexpose.y + backdrop_.originY(),
                     event.xexpose.width, event.xexpose.height};
  if (painter_) painter_->Forget(area);
  exposed_.push_back(area);
}

void XPixelSink::Restacked(const std::vector<StackedWindow>& stack) {
  if (!connection_->lost()) backdrop_.KeepInPlace(stack);
}

}  // namespace desktop

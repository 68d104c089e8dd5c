#include "desktop/x11/x_pixel_sink.h"

#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <utility>

namespace desktop {

XPixelSink::XPixelSink(std::shared_ptr<XConnection> connection)
    : XPixelSink(connection,
                 LookAtDisplay(connection->display(), connection->screen(), Window{0})) {}

XPixelSink::XPixelSink(std::shared_ptr<XConnection> connection, BackdropScene scene)
    : connection_(std::move(connection)),
      backdrop_(connection_->display(), connection_->screen(), std::move(scene)),
      colours_(connection_->display(), connection_->screen(), backdrop_.visual(),
               backdrop_.colormap(), backdrop_.opaque()) {
  ::Display* display = connection_->display();
  XGCValues values = {};
  values.graphics_exposures = False;
  values.subwindow_mode = ClipByChildren;  // never over a window, whatever the reference says
  gc_ = XCreateGC(display, backdrop_.target(), GCGraphicsExposures | GCSubwindowMode, &values);
  // A tile at a time where that is cheaper: the root restores itself when cleared, and the
  // transparent window takes boxes of its picture.
  if (backdrop_.kind() == BackdropKind::Root) {
    rootPicture_ = std::make_unique<RootPicture>(display, connection_->screen());
    painter_.emplace(display, backdrop_.target(), rootPicture_.get());
  }
  if (backdrop_.kind() == BackdropKind::CopyingWindow) {
    painter_.emplace(display, backdrop_.target(), backdrop_.source(), backdrop_.sourceX(),
                     backdrop_.sourceY());
  }
  if (backdrop_.kind() == BackdropKind::TransparentWindow) {
    image_ = std::make_unique<XImageBuffer>(display, backdrop_.target(), backdrop_.visual(), 32,
                                            width(), height());
    if (image_->ok()) painter_.emplace(display, backdrop_.target(), image_.get());
  }
  // A window of our own is exposed where a window above it goes; the root's exposures the
  // connection asks for.
  if (backdrop_.ownWindow() != 0)
    connection_->SelectInput(backdrop_.ownWindow(), this, ExposureMask);
  backdropWindows_ = backdrop_.scene().desktopWindows;
  if (backdrop_.ownWindow() != 0) backdropWindows_.push_back(backdrop_.ownWindow());
  connection_->SetBackdropWindows(backdropWindows_);
  // A compositor's start and end: the owner of its selection changes. A desktop window's: the
  // root's children and the window manager's list change (the connection asks for both).
  int fixesError = 0;
  if (XFixesQueryExtension(display, &fixesEvent_, &fixesError)) {
    char selection[32];
    std::snprintf(selection, sizeof(selection), "_NET_WM_CM_S%d", connection_->screen());
    XFixesSelectSelectionInput(display, connection_->root(), XInternAtom(display, selection, False),
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    fixesEvent_ = -1;
  }
  clientList_ = XInternAtom(display, "_NET_CLIENT_LIST", False);
  iconsStale_ = backdrop_.watchesDesktop();
  connection_->Listen(this);
}

XPixelSink::~XPixelSink() {
  connection_->Forget(this);
  if (backdrop_.ownWindow() != 0) connection_->SelectInput(backdrop_.ownWindow(), this, 0);
  // Unless a sink that replaces this one said its own already.
  if (connection_->backdropWindows() == backdropWindows_) connection_->SetBackdropWindows({});
  if (!connection_->lost()) colours_.Free();
  backdrop_.Release();
  // Freed even when the connection is lost: Xlib then sends nothing, but the record is its own.
  XFreeGC(connection_->display(), gc_);
}

void XPixelSink::Send(const PixelBatch& batch, const uint16_t* palette) {
  if (connection_->lost()) return;
  const auto pixelOf = [&](uint8_t pen) { return colours_.PixelOf(palette[pen]); };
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

// Exposures of what we draw on (the server has painted its own background over whatever we had
// drawn there), and news of the compositor and of the windows that may call for another way.
void XPixelSink::Handle(const XEvent& event) {
  const Window own = backdrop_.ownWindow();
  switch (event.type) {
    case Expose:
      if (event.xexpose.window == backdrop_.target()) {
        Exposed({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
      }
      return;
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
      if (event.xany.window == connection_->root() && event.xmap.window != own) lookAgain_ = true;
      return;
    case PropertyNotify:
      if (event.xproperty.window != connection_->root()) return;
      if (event.xproperty.atom == clientList_) lookAgain_ = true;
      // A new wallpaper: its setter has painted the root over the pens, and a pixel given back
      // is to show the new one.
      if (rootPicture_ && event.xproperty.atom == rootPicture_->property() &&
          rootPicture_->Read()) {
        Exposed({0, 0, width(), height()});
      }
      return;
    default:
      if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesSelectionNotify) lookAgain_ = true;
      if (backdrop_.TakeDesktopDamage(event, &damaged_)) {
        if (backdrop_.kind() == BackdropKind::CopyingWindow) {
          for (const Rect& area : damaged_) Exposed(area);
        }
        damaged_.clear();
        iconsStale_ = true;
      }
  }
}

// The area shows the backdrop's own picture now, with nothing of ours: the root has painted its
// background, or the file manager's picture (exposed or newly painted by it) is copied there.
void XPixelSink::Exposed(const Rect& area) {
  backdrop_.Restore(area, gc_);
  if (painter_) painter_->Forget(area);
  exposed_.push_back(area);
}

// Read again at most a few times a second: a file manager may repaint its whole window many
// times in a row (caja fading in), and each read is a picture of the whole screen.
bool XPixelSink::TakeObstacles(std::vector<uint8_t>* mask) {
  constexpr std::chrono::milliseconds kPeriod{400};
  const auto now = std::chrono::steady_clock::now();
  if (!iconsStale_ || connection_->lost() || now - iconsRead_ < kPeriod) return false;
  iconsStale_ = false;
  iconsRead_ = now;
  if (backdrop_.ReadIcons(mask) == DesktopIcons::Found) return true;
  mask->clear();
  if (!std::exchange(iconsTold_, true)) {
    std::fprintf(stderr,
                 "workbench run: the file manager's icons cannot be told from its wallpaper: "
                 "the programs draw over them\n");
  }
  return true;
}

std::shared_ptr<PixelSink> XPixelSink::Successor() {
  // A window of our own has the root's size as it was made: a resized root calls for another.
  const bool outgrown =
      backdrop_.ownWindow() != 0 && (width() != madeWidth_ || height() != madeHeight_);
  if ((!lookAgain_ && !outgrown) || connection_->lost()) return nullptr;
  lookAgain_ = false;
  BackdropScene now =
      LookAtDisplay(connection_->display(), connection_->screen(), backdrop_.ownWindow());
  if (!outgrown && now == backdrop_.scene()) return nullptr;
  return std::make_shared<XPixelSink>(connection_, std::move(now));
}

void XPixelSink::Restacked(const std::vector<StackedWindow>& stack) {
  if (!connection_->lost()) backdrop_.KeepInPlace(stack);
}

}  // namespace desktop

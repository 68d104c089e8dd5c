// What `workbench run --root` draws the programs' pixels on, found out once at start:
//
//   - a bare root: drawn on the root window; a pixel is given back by clearing it, as the server
//     then paints the root's own background there;
//   - a file manager's desktop window (a mapped window of type _NET_WM_WINDOW_TYPE_DESKTOP that
//     covers the screen) and no compositing manager: drawn on that window as on the root; a pixel
//     is given back by clearing it with an exposure, so that the file manager paints it again;
//   - a compositing manager (the _NET_WM_CM_S<screen> selection has an owner): the compositor
//     paints the backdrop from the windows' contents, so nothing drawn on the root or a desktop
//     window ever shows. Drawn instead on a window of the desktop's own that shows nothing but
//     the programs' pixels: a 32-bit window whose other pixels are transparent (alpha 0), so
//     that the compositor shows what lies below through it; it needs no shape, and the painter
//     puts changed boxes of its picture (tile_painter.h). Where the display has no 32-bit
//     visual, a window of the screen's depth whose bounding shape is exactly the pixels that
//     show a pen, grown before they are drawn (drawing outside a shape does nothing) and cut
//     back as they are given back. Either takes no input (its input shape is empty), is kept
//     just above the desktop windows and below every other, and is marked as never listed in a
//     taskbar or pager and on every workspace. It is not managed by the window manager
//     (override-redirect): a managed one would sit in a frame that takes the clicks meant for the
//     backdrop; the desktop keeps its place in the stack itself (KeepInPlace). At the end it is
//     unmapped and destroyed, leaving nothing.
//     A shape that changes every frame is what a compositor pays most for: each change re-clips
//     the window and damages what changed, and one compositor reads an override-redirect
//     window's shape only once. The 32-bit window costs under a compositor what a window of the
//     screen's depth costs. Without a compositor it would show its transparent pixels black: it
//     is only for while one runs.
//
// The X pixel sink (x_pixel_sink.h) draws through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/mirror/pixel_sink.h"
#include "desktop/x11/x_connection.h"

namespace desktop {

enum class BackdropKind { Root, DesktopWindow, OwnWindow };

class Backdrop {
 public:
  // Looks at the display and picks the way to draw; for a compositor, makes and maps the window.
  Backdrop(::Display* display, int screen);
  ~Backdrop();
  // Unmaps and destroys the window of our own, if there is one; done at the latest on
  // destruction, which must come before the connection is closed.
  void Release();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  BackdropKind kind() const { return kind_; }
  // One line: which way and why.
  const std::string& description() const { return description_; }

  // Where the pixels go, and its corner on the root.
  Window target() const { return target_; }
  int originX() const { return originX_; }
  int originY() const { return originY_; }
  // Whether giving a pixel back asks the target's owner to paint it again.
  bool repaintsItself() const { return kind_ == BackdropKind::DesktopWindow; }
  // Whether the target shows only the pixels in its shape (the window of our own of the
  // screen's depth).
  bool shaped() const { return kind_ == BackdropKind::OwnWindow && visual_ == nullptr; }
  // The 32-bit visual of the window of our own, whose pixels are opaque with the alpha bits
  // set; null when it has none.
  Visual* visual() const { return visual_; }
  unsigned long alphaBits() const { return alphaBits_; }
  // Sends one batch to the target with gc, each pen's pixel value from pixelOf: the pixels
  // given back cleared (with an exposure where the target repaints itself) or, on our own
  // window, cut out of its shape; the others added to its shape first (drawing outside a
  // window's shape does nothing), then filled.
  void Send(const PixelBatch& batch, GC gc, const std::function<unsigned long(uint8_t)>& pixelOf);

  // The window of the desktop's own (0 when there is none) and the desktop windows found, each
  // with the top-level window (a window manager's frame) that holds it: none of them is a window
  // the snow settles on.
  Window ownWindow() const { return own_; }
  const std::vector<Window>& desktopWindows() const { return desktopWindows_; }

  // Puts the window of our own back just above the highest desktop window (at the bottom when
  // there is none) when windows stacked (bottom first) show it elsewhere. True when it asked
  // the server to move it.
  bool KeepInPlace(const std::vector<StackedWindow>& stack);

 private:
  void FindDesktopWindow();
  void MakeOwnWindow();
  Window MakeArgbWindow();
  bool IsDesktop(Window id) const;
  Window HighestDesktop() const;
  void Place(Window desktop);
  void Reshape(bool shown);
  void Fill(const std::vector<PixelRun>& fills, GC gc, unsigned long pixel);

  ::Display* display_;
  int screen_;
  Window root_;
  BackdropKind kind_ = BackdropKind::Root;
  std::string description_;
  Window target_ = 0;
  int originX_ = 0;
  int originY_ = 0;
  Window own_ = 0;
  Visual* visual_ = nullptr;  // of a 32-bit window of our own
  Colormap colormap_ = 0;     // of a 32-bit window of our own
  unsigned long alphaBits_ = 0;
  Window desktop_ = 0;                  // the file manager's window drawn on, if that is the way
  std::vector<Window> desktopWindows_;  // clients and their top-level frames
  std::vector<XRectangle> rectangles_;  // of the batch being sent
  std::vector<XPoint> points_;
};

}  // namespace desktop

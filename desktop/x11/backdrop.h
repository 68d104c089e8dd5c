// What `workbench run --root` draws the programs' pixels on, chosen from what the display shows
// (BackdropScene, looked at again whenever a compositor or a desktop window comes or goes):
//
//   - a bare root: drawn on the root window; a pixel is given back by clearing it, as the server
//     then paints the root's own background there;
//   - a file manager's desktop window (a mapped window of type _NET_WM_WINDOW_TYPE_DESKTOP that
//     covers the screen) and no compositing manager: drawn on a window of the desktop's own just
//     above it that shows the file manager's picture with the pens over it. The file manager's
//     window is never drawn on: it is redirected (Composite, automatic: the server still shows
//     it as before) so that its whole picture stays in a pixmap of its own even where ours covers
//     it; a pixel given back is copied from there, and what the file manager paints (its damage)
//     is copied over as it comes. Its window gets no exposures from ours and repaints nothing for
//     us. Without Composite and Damage: a window of our own whose bounding shape is exactly the
//     pixels that show a pen, grown before they are drawn and cut back as they are given back,
//     where the file manager repaints what the shape gives back (each shape change re-clips the
//     windows: the X server's cost grows with the shape's boxes);
//   - a compositing manager (the _NET_WM_CM_S<screen> selection has an owner): the compositor
//     paints the screen from the windows' contents, so nothing drawn on the root or a desktop
//     window ever shows. Drawn on a 32-bit window of our own with no bounding shape, transparent
//     (pixel 0) but where a pen shows (opaque). Not shaped: marco's compositor reads an
//     override-redirect window's shape once, when it first paints it, and ignores later changes,
//     and a shape changed per pixel pins the X server under picom. Without a compositor such a
//     window shows its transparent pixels black, so it goes as soon as the selection's owner does.
//     Without a 32-bit visual the shaped window is the fallback.
// Our window takes no input (its input shape is empty), is kept just above the desktop windows
// and below every other, and is marked as never listed in a taskbar or pager and on every
// workspace. It is not managed by the window manager (override-redirect): a managed one would sit
// in a frame that takes the clicks meant for the backdrop; the desktop keeps its place in the
// stack itself (KeepInPlace). At the end it is unmapped and destroyed, leaving nothing.
//
// The X pixel sink (x_pixel_sink.h) draws through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/mirror/pixel_sink.h"
#include "desktop/x11/desktop_icons.h"
#include "desktop/x11/x_connection.h"

// After the desktop's headers, as x_connection.h says.
#include <X11/Xutil.h>

namespace desktop {

class DesktopPicture;

enum class BackdropKind { Root, CopyingWindow, ShapedWindow, TransparentWindow };

// What decides the way to draw: whether a compositor runs, and the file manager's windows.
struct BackdropScene {
  bool compositor = false;
  Window desktop = 0;                  // a desktop window that covers the screen, if any
  std::vector<Window> desktopWindows;  // every one mapped, each with its top-level frame

  bool operator==(const BackdropScene&) const = default;
};

// Looks at the display; own is a window of ours, never taken for a desktop window.
BackdropScene LookAtDisplay(::Display* display, int screen, Window own);

class Backdrop {
 public:
  // Picks the way to draw for what the display shows; for a window of our own, makes and maps it.
  Backdrop(::Display* display, int screen, BackdropScene scene);
  ~Backdrop();
  // Unmaps and destroys the window of our own, if there is one; done at the latest on
  // destruction, which must come before the connection is closed.
  void Release();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  BackdropKind kind() const { return kind_; }
  const BackdropScene& scene() const { return scene_; }
  // One line: which way and why.
  const std::string& description() const { return description_; }

  // Where the pixels go, and what its pixel values mean: opaque is or'ed into every pen's pixel
  // (the alpha bits of the transparent window).
  Window target() const { return target_; }
  Visual* visual() const { return visual_; }
  Colormap colormap() const { return colormap_; }
  unsigned long opaque() const { return opaque_; }
  // Sends one batch to the target with gc, each pen's pixel value from pixelOf: the pixels
  // given back cleared or, on a shaped window, cut out of its shape; the others added to its
  // shape first (drawing outside a window's shape does nothing), then filled.
  void Send(const PixelBatch& batch, GC gc, const std::function<unsigned long(uint8_t)>& pixelOf);

  // The window of the desktop's own (0 when there is none).
  Window ownWindow() const { return own_; }
  // The file manager's picture that the copying window shows under the pens (0 for the others),
  // and where a pixel of the target lies in it.
  Pixmap source() const;
  int sourceX() const { return sourceX_; }
  int sourceY() const { return sourceY_; }
  // Copies area of the file manager's picture onto the copying window (nothing for the others).
  void Restore(const Rect& area, GC gc);
  // The areas the file manager painted since the last call, when event says it did (false for
  // any other event): the copying window has shown them already.
  bool TakeDesktopDamage(const XEvent& event, std::vector<Rect>* areas);
  // The file manager's icons on its picture, where it can be read (desktop_icons.h).
  DesktopIcons ReadIcons(std::vector<uint8_t>* mask) const;
  // Whether there is a desktop window whose icons ReadIcons may find.
  bool watchesDesktop() const { return source() != 0; }

  // Puts the window of our own back just above the highest desktop window (at the bottom when
  // there is none) when windows stacked (bottom first) show it elsewhere. True when it asked
  // the server to move it.
  bool KeepInPlace(const std::vector<StackedWindow>& stack);

 private:
  bool WatchDesktop();
  bool MakeCopyingWindow();
  bool MakeShapedWindow();
  bool MakeTransparentWindow();
  void MakeOwnWindow(int depth, Visual* visual, unsigned long mask, XSetWindowAttributes* set);
  bool IsDesktop(Window id) const;
  Window HighestDesktop() const;
  void Place(Window desktop);
  void Reshape(bool shown);
  void Fill(const std::vector<PixelRun>& fills, GC gc, unsigned long pixel);

  ::Display* display_;
  int screen_;
  Window root_;
  BackdropScene scene_;
  BackdropKind kind_ = BackdropKind::Root;
  std::string description_;
  Window target_ = 0;
  Window own_ = 0;
  Visual* visual_;
  Colormap colormap_;
  Colormap ownColormap_ = 0;  // made for the transparent window
  unsigned long opaque_ = 0;
  std::shared_ptr<DesktopPicture> desktopPicture_;  // for the copying window
  int sourceX_ = 0;                                 // where our window's 0,0 lies in it
  int sourceY_ = 0;
  unsigned long damage_ = 0;            // the Damage object on the desktop window
  int damageEvent_ = 0;                 // the first event code of Damage
  std::vector<XRectangle> rectangles_;  // of the batch being sent
  std::vector<XPoint> points_;
};

}  // namespace desktop

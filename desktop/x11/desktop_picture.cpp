/*
 * Shares one picture per display and window through a list of weak pointers, which itself keeps
 * none alive; the last holder's destructor still sends requests, so it must run before the display
 * is closed.
 */
#include "desktop/x11/desktop_picture.h"

#include <X11/extensions/Xcomposite.h>

#include <vector>

namespace desktop {

std::shared_ptr<DesktopPicture> DesktopPicture::Of(::Display* display, Window window) {
  static std::vector<std::weak_ptr<DesktopPicture>> held;
  // Dropping expired entries first lets the loop below use what lock() returns without a null
  // check.
  std::erase_if(held, [](const std::weak_ptr<DesktopPicture>& p) { return p.expired(); });
  for (const std::weak_ptr<DesktopPicture>& weak : held) {
    std::shared_ptr<DesktopPicture> picture = weak.lock();
    if (picture->display_ == display && picture->window_ == window) return picture;
  }
  auto picture = std::make_shared<DesktopPicture>(display, window);
  if (picture->pixmap_ == 0) return nullptr;
  held.push_back(picture);
  return picture;
}

DesktopPicture::DesktopPicture(::Display* display, Window window)
    : display_(display), window_(window) {
  XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
  const Pixmap named = XCompositeNameWindowPixmap(display_, window_);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // The pixmap's id is allocated on the client's side and is nonzero even when the server refuses
  // the request; this round trip tells whether the pixmap exists.
  if (XGetGeometry(display_, named, &root, &x, &y, &width, &height, &border, &depth)) {
    pixmap_ = named;
  } else {
    XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
  }
}

DesktopPicture::~DesktopPicture() {
  // With no pixmap, the constructor has already undone the redirection.
  if (pixmap_ == 0) return;
  XFreePixmap(display_, pixmap_);
  XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
}

}  // namespace desktop

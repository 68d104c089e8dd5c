#include "desktop/x11/root_picture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace desktop {

Pixmap NamedPixmap(::Display* display, Window root, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = 0;
  if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == XA_PIXMAP && format == 32 && count == 1) {
    pixmap = static_cast<Pixmap>(*reinterpret_cast<const unsigned long*>(data));  // Xlib's long
  }
  if (data != nullptr) XFree(data);
  return pixmap;
}

namespace {

// Whether every pixel of the pixmap has one value (a solid colour, however large the pixmap that
// holds it), and which: a solid fill costs the server less than a tiled one.
bool OneColour(::Display* display, Pixmap pixmap, unsigned width, unsigned height,
               unsigned long* colour) {
  XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  *colour = XGetPixel(image, 0, 0);
  bool one = true;
  for (int y = 0; one && y < image->height; ++y) {
    for (int x = 0; one && x < image->width; ++x) one = XGetPixel(image, x, y) == *colour;
  }
  XDestroyImage(image);
  return one;
}

}  // namespace

RootPicture::RootPicture(::Display* display, int screen)
    : display_(display), screen_(screen), property_(XInternAtom(display, "_XROOTPMAP_ID", False)) {
  XGCValues values = {};
  values.graphics_exposures = False;
  values.subwindow_mode = ClipByChildren;
  gc_ = XCreateGC(display, RootWindow(display, screen), GCGraphicsExposures | GCSubwindowMode,
                  &values);
  Read();
}

RootPicture::~RootPicture() {
  XFreeGC(display_, gc_);
}

bool RootPicture::Read() {
  const Window root = RootWindow(display_, screen_);
  Pixmap pixmap = NamedPixmap(display_, root, property_);
  Window rootReturn = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // A pixmap since freed fails here (the connection ignores the error).
  if (pixmap != 0 &&
      (!XGetGeometry(display_, pixmap, &rootReturn, &x, &y, &width, &height, &border, &depth) ||
       static_cast<int>(depth) != DefaultDepth(display_, screen_) || width == 0 || height == 0)) {
    pixmap = 0;
  }
  if (pixmap == pixmap_) return false;
  pixmap_ = pixmap;
  if (pixmap == 0) return true;
  XGCValues values = {};
  unsigned long mask = GCFillStyle;
  unsigned long colour = 0;
  solid_ = OneColour(display_, pixmap, width, height, &colour);
  if (solid_) {
    values.fill_style = FillSolid;
    values.foreground = colour;
    mask |= GCForeground;
  } else {
    // The GC holds the pixmap: it stays whole even when its maker frees it.
    values.fill_style = FillTiled;
    values.tile = pixmap;
    values.ts_x_origin = 0;
    values.ts_y_origin = 0;
    mask |= GCTile | GCTileStipXOrigin | GCTileStipYOrigin;
  }
  XChangeGC(display_, gc_, mask, &values);
  return true;
}

}  // namespace desktop

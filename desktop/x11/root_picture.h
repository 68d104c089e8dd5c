// The root window's own picture, where the display names it: the wallpaper pixmap a wallpaper
// setter (hsetroot, feh, a file manager) makes the root's background and names in the root's
// _XROOTPMAP_ID. With it a pixel given back on the bare root is one rectangle more in a single
// fill, tiled with that pixmap from the root's origin as the server tiles the background, instead
// of a clear of its own: a clear costs the server a request, a rectangle a few pixels' work.
// A pixmap of one colour (caja's of one pixel, hsetroot's of the screen's size) fills with that
// colour. Without the property, or
// when it names a pixmap since freed or of another depth, nothing is known and the root is
// cleared, which shows its background whatever it is.
#pragma once

#include "desktop/x11/x_connection.h"

namespace desktop {

// The pixmap the root's property names (_XROOTPMAP_ID or its like), 0 when there is none; it may
// have been freed since.
Pixmap NamedPixmap(::Display* display, Window root, Atom property);

class RootPicture {
 public:
  RootPicture(::Display* display, int screen);
  ~RootPicture();
  RootPicture(const RootPicture&) = delete;
  RootPicture& operator=(const RootPicture&) = delete;

  // Reads the property again; true when what it names changed.
  bool Read();
  // The root's property that names the picture (its PropertyNotify calls for Read).
  Atom property() const { return property_; }
  // Whether the picture is known; only then does gc fill with it.
  bool known() const { return pixmap_ != 0; }
  // Whether it is known and of one colour: gc then fills solid, and draws points as well.
  bool solid() const { return known() && solid_; }
  // Fills the root's pixels with its own picture, never over a window.
  GC gc() const { return gc_; }

 private:
  ::Display* display_;
  int screen_;
  Atom property_;
  Pixmap pixmap_ = 0;
  bool solid_ = false;
  GC gc_ = nullptr;
};

}  // namespace desktop

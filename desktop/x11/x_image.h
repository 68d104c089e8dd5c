// A picture of a window's size kept in the client and put to the window a box at a time: in a
// shared-memory segment (MIT-SHM) where the server offers it, so that a put copies no pixels
// through the socket; else an ordinary image sent with XPutImage. Where the server also makes
// pixmaps of shared memory, the segment is a pixmap as well: what the client writes is in the
// pixmap at once, for requests that copy many boxes from it in one. Owns the segment, the image
// and the pixmap; all are given back on destruction, before the connection is closed.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

namespace desktop {

class XImageBuffer {
 public:
  // drawable: one of the screen the picture is for, and of its depth.
  XImageBuffer(::Display* display, Drawable drawable, Visual* visual, int depth, int width,
               int height);
  ~XImageBuffer();
  XImageBuffer(const XImageBuffer&) = delete;
  XImageBuffer& operator=(const XImageBuffer&) = delete;

  bool ok() const { return image_ != nullptr; }
  // The picture as a pixmap; 0 where the server shares none.
  Pixmap pixmap() const { return pixmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Row y's pixels, 32 bits each.
  uint32_t* Row(int y) {
    return reinterpret_cast<uint32_t*>(image_->data +
                                       static_cast<ptrdiff_t>(y) * image_->bytes_per_line);
  }
  // Puts the box at x, y of the picture to the same place in drawable.
  void Put(Drawable drawable, GC gc, int x, int y, int width, int height);

 private:
  ::Display* display_;
  int width_;
  int height_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_ = {};
  bool shared_ = false;
  Pixmap pixmap_ = 0;
};

}  // namespace desktop

/*
 * Keeps a client-side picture and sends boxes of it to a drawable. The constructor tries a
 * shared-memory segment first and falls back to ordinary memory, leaving no image when both fail,
 * which ok() tells. shared_ records which kind was made, and both Put and the destructor go by it.
 * A pixmap over the same memory is made only for a shared image.
 */
#include "desktop/x11/x_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace desktop {

XImageBuffer::XImageBuffer(::Display* display, Drawable drawable, Visual* visual, int depth,
                           int width, int height)
    : display_(display), width_(width), height_(height) {
  if (XShmQueryExtension(display)) {
    image_ =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                        static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  if (image_ != nullptr) {
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * height;
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = segment_.shmid < 0 ? nullptr : shmat(segment_.shmid, nullptr, 0);
    if (memory != nullptr && memory != reinterpret_cast<void*>(-1)) {
      segment_.shmaddr = image_->data = static_cast<char*>(memory);
      segment_.readOnly = False;
      // A server that cannot reach the segment (another machine's) refuses the attach; the
      // round trip tells before the first put.
      shared_ = XShmAttach(display, &segment_) != 0;
      // The server must also have handled the attach before the segment is marked for removal
      // below.
      XSync(display, False);
    }
    // Removed now, so that it goes with the last process that has it mapped.
    if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!shared_) {
      if (image_->data != nullptr) shmdt(image_->data);
      // XDestroyImage would pass the data to free, which must not get memory from shmat.
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
    }
  }
  if (image_ == nullptr) {
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ != nullptr) {
      // From calloc, since XDestroyImage releases it with free.
      image_->data = static_cast<char*>(
          std::calloc(static_cast<size_t>(image_->bytes_per_line), static_cast<size_t>(height)));
      if (image_->data == nullptr) {
        XDestroyImage(image_);
        image_ = nullptr;
      }
    }
  }
  if (image_ != nullptr) {
    // The depth given must be one stored in 32 bits a pixel: this and Row both count four bytes
    // each.
    for (int y = 0; y < height; ++y) std::memset(Row(y), 0, static_cast<size_t>(width) * 4);
  }
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (shared_ && XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps &&
      XShmPixmapFormat(display) == ZPixmap) {
    pixmap_ =
        XShmCreatePixmap(display, drawable, image_->data, &segment_, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), static_cast<unsigned>(depth));
  }
}

XImageBuffer::~XImageBuffer() {
  if (image_ == nullptr) return;
  // The pixmap lies in the segment, so it goes before the detach.
  if (pixmap_ != 0) XFreePixmap(display_, pixmap_);
  if (shared_) {
    XShmDetach(display_, &segment_);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
  }
  XDestroyImage(image_);  // frees the data of an ordinary image
}

void XImageBuffer::Put(Drawable drawable, GC gc, int x, int y, int width, int height) {
  const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (shared_) {
    // False asks for no completion event, so nothing here tells when the server has read the box.
    XShmPutImage(display_, drawable, gc, image_, x, y, x, y, w, h, False);
  } else {
    XPutImage(display_, drawable, gc, image_, x, y, x, y, w, h);
  }
}

}  // namespace desktop

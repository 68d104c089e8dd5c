#include "desktop/x11/desktop_icons.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "desktop/x11/root_picture.h"

namespace desktop {
namespace {

struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFree>;

// A pixel's colour bits; straight from the row where the image is 32 bits a pixel in this
// machine's byte order (XGetPixel's call per pixel costs ten times as much).
unsigned long PixelAt(XImage* image, int x, int y) {
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    const char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, sizeof(pixel));
    return pixel;
  }
  return XGetPixel(image, x, y);
}

// A pixmap's whole picture; null when it cannot be read (a pixmap since freed).
Image ReadPixmap(::Display* display, Pixmap pixmap, int depth) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, pixmapDepth = 0;
  if (pixmap == 0 ||
      !XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &pixmapDepth) ||
      static_cast<int>(pixmapDepth) != depth || width == 0 || height == 0) {
    return nullptr;
  }
  return Image(XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap));
}

// The wallpaper the root names, if it can be read.
Image ReadWallpaper(::Display* display, int screen) {
  const Pixmap pixmap = NamedPixmap(display, RootWindow(display, screen),
                                    XInternAtom(display, "_XROOTPMAP_ID", False));
  return ReadPixmap(display, pixmap, DefaultDepth(display, screen));
}

// The colour most pixels of the picture show, from every seventh.
unsigned long CommonestPixel(XImage* picture, unsigned long colourBits) {
  std::unordered_map<unsigned long, int> counts;
  const long total = static_cast<long>(picture->width) * picture->height;
  for (long i = 0; i < total; i += 7) {
    ++counts[PixelAt(picture, static_cast<int>(i % picture->width),
                     static_cast<int>(i / picture->width)) &
             colourBits];
  }
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Marks the pixels of shown that differ from wallpaper (or, without one, from solid); false,
// with the mask emptied, when most of them do.
bool CompareWith(XImage* shown, XImage* wallpaper, unsigned long solid, unsigned long colourBits,
                 int sourceX, int sourceY, int width, int height, std::vector<uint8_t>* mask) {
  mask->assign(static_cast<size_t>(width) * height, 0);
  size_t icons = 0;
  for (int y = 0; y < height; ++y) {
    const int from = y + sourceY;
    if (from < 0 || from >= shown->height) continue;
    for (int x = 0; x < width; ++x) {
      if (x + sourceX < 0 || x + sourceX >= shown->width) continue;
      const unsigned long pixel = PixelAt(shown, x + sourceX, from) & colourBits;
      const unsigned long backdrop =
          wallpaper == nullptr
              ? solid
              : PixelAt(wallpaper, x % wallpaper->width, y % wallpaper->height) & colourBits;
      if (pixel != backdrop) {
        (*mask)[static_cast<size_t>(y) * width + x] = 1;
        ++icons;
      }
    }
  }
  if (icons * 2 <= mask->size()) return true;
  mask->clear();
  return false;
}

}  // namespace

DesktopIcons ReadDesktopIcons(::Display* display, int screen, Pixmap picture, int sourceX,
                              int sourceY, std::vector<uint8_t>* mask) {
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const Image shown = ReadPixmap(display, picture, DefaultDepth(display, screen));
  if (shown == nullptr) return DesktopIcons::Unreadable;
  const Visual* visual = DefaultVisual(display, screen);
  const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
  // A wallpaper someone else left on the root (under a file manager that shows a colour of its
  // own) tells nothing: then the commonest colour is the backdrop.
  const Image wallpaper = ReadWallpaper(display, screen);
  if (wallpaper != nullptr && CompareWith(shown.get(), wallpaper.get(), 0, colourBits, sourceX,
                                          sourceY, width, height, mask)) {
    return DesktopIcons::Found;
  }
  if (CompareWith(shown.get(), nullptr, CommonestPixel(shown.get(), colourBits), colourBits,
                  sourceX, sourceY, width, height, mask)) {
    return DesktopIcons::Found;
  }
  return DesktopIcons::Unknown;
}

}  // namespace desktop

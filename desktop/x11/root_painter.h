// Draws batches on the bare root window at a few requests per changed tile instead of one per run.
//
// Giving a pixel back on the root means clearing it, so that the server paints the root's own
// background there; one XClearArea per given-back run of a pixel or two was most of what the
// server spent on the programs. The painter keeps what the root shows at every pixel (a pen, or
// its own picture), and for each tile the batch touches clears the box of the tile's changes once
// (only when something in it is given back) and draws again every pen pixel in that box: one
// clear per tile, and per pen one list of points and one of rectangles for the whole batch. The
// server's own clear restores whatever the root's background is (a colour, a pattern, a
// wallpaper pixmap), pixel for pixel, and draws nothing over windows.
//
// Only for the root: a file manager's desktop window repaints what is cleared on it, which would
// wipe the pens redrawn in the box.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "desktop/mirror/pixel_sink.h"

namespace desktop {

class RootPainter {
 public:
  RootPainter(::Display* display, Window root);

  // Sends one batch on the root with gc, each pen's pixel value from pixelOf; width and height
  // are the root's size now.
  void Send(const PixelBatch& batch, int width, int height, GC gc,
            const std::function<unsigned long(uint8_t)>& pixelOf);
  // The server has painted the root's own picture over area (an exposure).
  void Forget(const Rect& area);

 private:
  static constexpr uint8_t kOwn = 0;  // the root's own picture

  // The part of one tile that the batch changed, and whether any of it was given back.
  struct Box {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;  // one past
    int16_t bottom = 0;
    bool touched = false;
    bool cleared = false;
  };

  void Resize(int width, int height);
  void Mark(const PixelRun& run, uint8_t pen);
  void Gather(const Box& box);
  void AddRun(uint8_t pen, int x, int y, int length);

  ::Display* display_;
  Window root_;
  int width_ = 0;
  int height_ = 0;
  int across_ = 0;
  std::vector<uint8_t> shows_;  // per pixel: the pen the root shows, or kOwn
  std::vector<Box> boxes_;      // per tile
  std::vector<int> touched_;    // tiles with a box, in first-touch order
  std::array<std::vector<XPoint>, 256> points_;
  std::array<std::vector<XRectangle>, 256> rectangles_;
  std::vector<uint8_t> pens_;  // pens with points or rectangles, in first-use order
};

}  // namespace desktop

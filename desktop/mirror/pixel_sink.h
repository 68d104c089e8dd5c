// Where a real desktop shows the programs' pixels: one pixel sink per surface drawn on. On X11
// the root window, a file manager's desktop window or a window of the desktop's own
// (x11/x_pixel_sink.h); under Wayland a layer surface (wayland/layer_surface.h). The mirror
// (mirror_view.h) hands each sink a batch of what changed; the sink knows nothing of the screen
// or the programs. A sink can be replaced while the desktop runs (MirrorView::ReplaceSink): the
// old one is given back every pixel first, the new one is sent all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/screen/geometry.h"

namespace desktop {

// A run of pixels of one row, from x to x + length - 1.
struct PixelRun {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t length = 0;
};

// What one refresh sends a sink: pixels back to its own picture, and per pen the pixels to fill
// with that pen's colour.
struct PixelBatch {
  std::vector<PixelRun> clears;                  // back to the sink's own picture
  std::array<std::vector<PixelRun>, 256> fills;  // per pen, to fill with its colour
  std::vector<uint8_t> pens;                     // the pens with fills, in first-use order
  size_t pixels = 0;                             // changed pixels in the batch

  bool empty() const { return clears.empty() && pens.empty(); }
  void Clear();
};

class PixelSink {
 public:
  virtual ~PixelSink() = default;

  // One line: what the pixels are drawn on, and why.
  virtual std::string way() const = 0;
  // The size of what it shows on, in screen pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The output (monitor) it shows on, by the server's name for it; empty when it spans the
  // whole display or the server has not said yet.
  virtual std::string output() const = 0;
  // Areas where the sink's own picture was painted over ours since the last call.
  virtual std::vector<Rect> TakeExposed() = 0;
  // Sends one batch (each pen in its colour from palette, 0x0RGB per pen).
  virtual void Send(const PixelBatch& batch, const uint16_t* palette) = 0;
  // Waits until everything sent is carried out.
  virtual void Sync() = 0;
  // The pixels of the sink's own picture that the programs treat as covered, as they do a
  // window: a file manager's icons and labels, where the sink can tell them from the wallpaper.
  // When they changed since the last call, fills mask (width() x height(), nonzero where one
  // lies; empty for none) and returns true.
  virtual bool TakeObstacles(std::vector<uint8_t>*) { return false; }
  // The sink to draw on from now on, when what the real desktop shows calls for another way
  // (a compositor started or ended, a desktop window came or went); null while this one holds.
  virtual std::shared_ptr<PixelSink> Successor() { return nullptr; }
};

}  // namespace desktop

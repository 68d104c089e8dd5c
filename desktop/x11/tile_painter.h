// Draws the batches on the X sinks in few requests: the X server's cost is mostly per request,
// and a batch holds thousands of runs of a pixel or two. It keeps what the drawable shows at every
// pixel (a pen, or its own picture) and, for each tile a batch touches, the box of the tile's
// changes; then, in one of these ways:
//
//   - on the bare root whose picture is known (root_picture.h): no boxes. Every given-back run is
//     a rectangle of one fill with the root's picture (a single pixel a point, when the picture
//     is one colour), and every pen's runs one list of points and one of rectangles, for the
//     whole batch;
//   - on the bare root otherwise: clears the box once (only when something in it is given back),
//     so that the server paints the root's own background there, whatever it is (a colour, a
//     pattern, a wallpaper pixmap), and draws again every pen pixel in the box, all of a pen's in
//     one list of points and one of rectangles for the batch. Only for the root: a file
//     manager's desktop window repaints what is cleared on it and would wipe the pens redrawn;
//   - on a window of our own over a file manager's desktop window: the same, with the box copied
//     from the file manager's picture (backdrop.h) in place of the clear;
//   - on a 32-bit window of our own under a compositor: writes the batch's runs into the window's
//     picture kept in the client (x_image.h), transparent where no pen shows, and copies every box
//     of the batch from it in one fill (the picture is a pixmap the server shares); the
//     compositor is told of the boxes as one damage. Where the server shares no pixmaps, puts box
//     by box. The picture holds what the window shows, so only the changed pixels are written.
//
// None draws over windows: the gcs clip by children, and our own window lies below them.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "desktop/mirror/pixel_sink.h"
#include "desktop/x11/root_picture.h"
#include "desktop/x11/x_image.h"

namespace desktop {

// Single pixels as points, which cost the server less than rectangles of one pixel, and longer
// runs as rectangles, all in one colour.
void DrawInOneColour(::Display* display, Drawable drawable, GC gc, unsigned long pixel,
                     const std::vector<XPoint>& points, const std::vector<XRectangle>& rectangles);

class TilePainter {
 public:
  // On the root, which restores itself when cleared, or from picture when that is known.
  TilePainter(::Display* display, Window root, const RootPicture* picture);
  // On window, restored by copying from source, where window's 0,0 lies at sourceX, sourceY.
  TilePainter(::Display* display, Window window, Pixmap source, int sourceX, int sourceY);
  // Into image, put to window.
  TilePainter(::Display* display, Window window, XImageBuffer* image);
  ~TilePainter();
  TilePainter(const TilePainter&) = delete;
  TilePainter& operator=(const TilePainter&) = delete;

  // Sends one batch with gc, each pen's pixel value from pixelOf; width and height are the
  // drawable's size now.
  void Send(const PixelBatch& batch, int width, int height, GC gc,
            const std::function<unsigned long(uint8_t)>& pixelOf);
  // The server has painted the drawable's own picture over area (an exposure).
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
  void SendRuns(const PixelBatch& batch, GC gc,
                const std::function<unsigned long(uint8_t)>& pixelOf);
  void DrawPens(GC gc, const std::function<unsigned long(uint8_t)>& pixelOf);

  ::Display* display_;
  Window target_;
  XImageBuffer* image_ = nullptr;          // when putting
  const RootPicture* picture_ = nullptr;   // on the root
  GC copyFromImage_ = nullptr;             // fills from the image's pixmap, when it has one
  std::vector<XRectangle> boxRectangles_;  // of the batch, when filling from the image
  std::vector<XPoint> restoredPoints_;     // of the batch, on a root of one colour
  Pixmap source_ = 0;                      // when copying
  int sourceX_ = 0;
  int sourceY_ = 0;
  std::array<uint32_t, 256> colours_{};  // per pen, as put, for the batch being sent; 0: none
  int width_ = 0;
  int height_ = 0;
  int across_ = 0;
  std::vector<uint8_t> shows_;  // per pixel: the pen shown, or kOwn; none with an image
  std::vector<Box> boxes_;      // per tile
  std::vector<int> touched_;    // tiles with a box, in first-touch order
  std::array<std::vector<XPoint>, 256> points_;
  std::array<std::vector<XRectangle>, 256> rectangles_;
  std::vector<uint8_t> pens_;  // pens with points or rectangles, in first-use order
};

}  // namespace desktop

#include "desktop/x11/tile_painter.h"

#include <algorithm>

#include "desktop/screen/tiles.h"

namespace desktop {
namespace {

constexpr int kTileWidth = Tile::kWidth;
constexpr int kTileHeight = Tile::kHeight;

}  // namespace

void DrawInOneColour(::Display* display, Drawable drawable, GC gc, unsigned long pixel,
                     const std::vector<XPoint>& points, const std::vector<XRectangle>& rectangles) {
  XSetForeground(display, gc, pixel);
  if (!points.empty()) {
    XDrawPoints(display, drawable, gc, const_cast<XPoint*>(points.data()),
                static_cast<int>(points.size()), CoordModeOrigin);
  }
  if (!rectangles.empty()) {
    XFillRectangles(display, drawable, gc, const_cast<XRectangle*>(rectangles.data()),
                    static_cast<int>(rectangles.size()));
  }
}

TilePainter::TilePainter(::Display* display, Window root, const RootPicture* picture)
    : display_(display), target_(root), picture_(picture) {}

TilePainter::TilePainter(::Display* display, Window window, Pixmap source, int sourceX, int sourceY)
    : display_(display), target_(window), source_(source), sourceX_(sourceX), sourceY_(sourceY) {}

TilePainter::TilePainter(::Display* display, Window window, XImageBuffer* image)
    : display_(display), target_(window), image_(image) {
  if (image->pixmap() == 0) return;
  XGCValues values = {};
  values.fill_style = FillTiled;
  values.tile = image->pixmap();
  values.ts_x_origin = 0;
  values.ts_y_origin = 0;
  values.graphics_exposures = False;
  values.subwindow_mode = ClipByChildren;
  copyFromImage_ = XCreateGC(display, image->pixmap(),
                             GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin |
                                 GCGraphicsExposures | GCSubwindowMode,
                             &values);
}

// Freed even when the connection is lost: Xlib then sends nothing, but the record is its own.
TilePainter::~TilePainter() {
  if (copyFromImage_ != nullptr) XFreeGC(display_, copyFromImage_);
}

// A drawable that changed size shows nothing of ours that the painter still knows of: the mirror
// sends every pixel again.
void TilePainter::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  across_ = (width + kTileWidth - 1) / kTileWidth;
  const int down = (height + kTileHeight - 1) / kTileHeight;
  // The picture kept in the client holds what the drawable shows; without one, the pens.
  shows_.assign(image_ != nullptr ? 0 : static_cast<size_t>(width) * height, kOwn);
  if (image_ != nullptr) Forget({0, 0, width, height});
  boxes_.assign(static_cast<size_t>(across_) * down, Box{});
  touched_.clear();
}

// Takes a run as what the drawable is to show: into the picture kept in the client when there is
// one (transparent where no pen shows), else into the pens it shows; and grows the boxes of the
// tiles it crosses.
void TilePainter::Mark(const PixelRun& run, uint8_t pen) {
  const int y = run.y;
  const int first = std::max<int>(run.x, 0);
  const int end = std::min(run.x + run.length, width_);
  if (y < 0 || y >= height_ || first >= end) return;
  if (image_ != nullptr) {
    std::fill(image_->Row(y) + first, image_->Row(y) + end, colours_[pen]);
  } else {
    std::fill(shows_.begin() + static_cast<ptrdiff_t>(y) * width_ + first,
              shows_.begin() + static_cast<ptrdiff_t>(y) * width_ + end, pen);
  }
  for (int x = first; x < end;) {
    const int tileEnd = std::min((x / kTileWidth + 1) * kTileWidth, end);
    const int tile = (y / kTileHeight) * across_ + x / kTileWidth;
    Box& box = boxes_[static_cast<size_t>(tile)];
    if (!box.touched) {
      box = {static_cast<int16_t>(x),
             static_cast<int16_t>(y),
             static_cast<int16_t>(tileEnd),
             static_cast<int16_t>(y + 1),
             true,
             false};
      touched_.push_back(tile);
    } else {
      box.left = std::min<int16_t>(box.left, static_cast<int16_t>(x));
      box.right = std::max<int16_t>(box.right, static_cast<int16_t>(tileEnd));
      box.top = std::min<int16_t>(box.top, static_cast<int16_t>(y));
      box.bottom = std::max<int16_t>(box.bottom, static_cast<int16_t>(y + 1));
    }
    box.cleared = box.cleared || pen == kOwn;
    x = tileEnd;
  }
}

void TilePainter::Forget(const Rect& rect) {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  for (int y = area.y; y < area.y + area.height; ++y) {
    if (image_ != nullptr) {
      std::fill_n(image_->Row(y) + area.x, area.width, colours_[kOwn]);
    } else {
      std::fill_n(shows_.begin() + static_cast<ptrdiff_t>(y) * width_ + area.x, area.width, kOwn);
    }
  }
}

void TilePainter::AddRun(uint8_t pen, int x, int y, int length) {
  if (points_[pen].empty() && rectangles_[pen].empty()) pens_.push_back(pen);
  if (length == 1) {
    points_[pen].push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
  } else {
    rectangles_[pen].push_back(
        {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(length), 1});
  }
}

// Every pen pixel in the box, as runs of one pen.
void TilePainter::Gather(const Box& box) {
  for (int y = box.top; y < box.bottom; ++y) {
    const uint8_t* row = shows_.data() + static_cast<size_t>(y) * width_;
    int x = box.left;
    while (x < box.right) {
      const uint8_t pen = row[x];
      const int start = x;
      while (x < box.right && row[x] == pen) ++x;
      if (pen != kOwn) AddRun(pen, start, y, x - start);
    }
  }
}

void TilePainter::Send(const PixelBatch& batch, int width, int height, GC gc,
                       const std::function<unsigned long(uint8_t)>& pixelOf) {
  if (image_ != nullptr) {
    width = std::min(width, image_->width());
    height = std::min(height, image_->height());
  }
  if (picture_ != nullptr && picture_->known()) {
    SendRuns(batch, gc, pixelOf);
    return;
  }
  if (width != width_ || height != height_) Resize(width, height);
  if (image_ != nullptr) {
    for (int pen = 1; pen < 256; ++pen) {
      colours_[pen] = static_cast<uint32_t>(pixelOf(static_cast<uint8_t>(pen)));
    }
  }
  for (const PixelRun& run : batch.clears) Mark(run, kOwn);
  for (const uint8_t pen : batch.pens) {
    for (const PixelRun& run : batch.fills[pen]) Mark(run, pen);
  }
  // The boxes lie in tiles of their own, so every clear may come before every pen.
  for (const int tile : touched_) {
    Box& box = boxes_[static_cast<size_t>(tile)];
    if (image_ != nullptr) {
      const auto across = static_cast<uint16_t>(box.right - box.left);
      const auto down = static_cast<uint16_t>(box.bottom - box.top);
      if (copyFromImage_ != nullptr) {
        boxRectangles_.push_back({box.left, box.top, across, down});
      } else {
        image_->Put(target_, gc, box.left, box.top, across, down);
      }
    } else {
      const auto across = static_cast<unsigned>(box.right - box.left);
      const auto down = static_cast<unsigned>(box.bottom - box.top);
      if (box.cleared && source_ != 0) {
        XCopyArea(display_, source_, target_, gc, box.left + sourceX_, box.top + sourceY_, across,
                  down, box.left, box.top);
      } else if (box.cleared) {
        XClearArea(display_, target_, box.left, box.top, across, down, False);
      }
      Gather(box);
    }
    box = Box{};
  }
  touched_.clear();
  // The server reads the shared picture when it carries the fill out; a pixel the next batch
  // writes before then shows early, and that batch sends its box again.
  if (!boxRectangles_.empty()) {
    XFillRectangles(display_, target_, copyFromImage_, boxRectangles_.data(),
                    static_cast<int>(boxRectangles_.size()));
    boxRectangles_.clear();
  }
  DrawPens(gc, pixelOf);
}

// Every given-back run as a rectangle of one fill with the root's picture, then the pens: a batch
// gives each pixel one picture, so the order does not matter.
void TilePainter::SendRuns(const PixelBatch& batch, GC gc,
                           const std::function<unsigned long(uint8_t)>& pixelOf) {
  // A solid picture restores single pixels as points, which cost the server less.
  std::vector<XRectangle>& restored = boxRectangles_;
  const bool points = picture_->solid();
  for (const PixelRun& run : batch.clears) {
    if (points && run.length == 1) {
      restoredPoints_.push_back({run.x, run.y});
    } else {
      restored.push_back({run.x, run.y, run.length, 1});
    }
  }
  if (!restoredPoints_.empty()) {
    XDrawPoints(display_, target_, picture_->gc(), restoredPoints_.data(),
                static_cast<int>(restoredPoints_.size()), CoordModeOrigin);
    restoredPoints_.clear();
  }
  if (!restored.empty()) {
    XFillRectangles(display_, target_, picture_->gc(), restored.data(),
                    static_cast<int>(restored.size()));
    restored.clear();
  }
  for (const uint8_t pen : batch.pens) {
    for (const PixelRun& run : batch.fills[pen]) AddRun(pen, run.x, run.y, run.length);
  }
  DrawPens(gc, pixelOf);
}

void TilePainter::DrawPens(GC gc, const std::function<unsigned long(uint8_t)>& pixelOf) {
  for (const uint8_t pen : pens_) {
    DrawInOneColour(display_, target_, gc, pixelOf(pen), points_[pen], rectangles_[pen]);
    points_[pen].clear();
    rectangles_[pen].clear();
  }
  pens_.clear();
}

}  // namespace desktop

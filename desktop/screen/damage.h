// What changed on a screen of pens since it was last shown, so that whoever shows it (the desktop's
// window, a mirror on another display) converts and sends only that, and nothing at all when
// nothing changed.
//
// What changed is found by comparing the screen with a copy of what was last taken. Every write
// to the live bitmap sets a change mark for its 32 pixels (WritePixel does, and so does the
// desktop when it draws), so only the marked parts need comparing: nothing at all when nothing
// moves, and a few thousand bytes for a frame of stars, however large the screen. Without marks
// (a bitmap whose writers set none) every row is compared, and that still loses no change. A pen
// whose colour changed counts as a change of every pixel drawn in it. No SDL or X11 here.
//
//   desktop::ScreenDamage damage(width, height);
//   for (const desktop::Rect& r : damage.Take(live, palette, marks)) Show(damage.shown(), r);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "desktop/screen/geometry.h"
#include "desktop/screen/tiles.h"
#include "platform/host/machine.h"

namespace desktop {

// Rows of 32-bit colours, pitch apart: a picture of the screen, each screen pixel a square of
// scale x scale picture pixels.
struct Canvas {
  uint32_t* pixels = nullptr;
  ptrdiff_t pitch = 0;
  int scale = 1;

  void Put(int x, int y, uint32_t colour) const {
    uint32_t* at = pixels + (y * pitch + x) * scale;
    if (scale == 1) {
      *at = colour;
      return;
    }
    for (int row = 0; row < scale; ++row, at += pitch) std::fill_n(at, scale, colour);
  }
};

// Where a detector also writes what it takes, in colours, so that the pixels that changed are
// converted once, as they are found, and nothing else is: pixel (x, y) of the canvas becomes
// colours[pen] for every pixel taken.
struct ColourPicture {
  Canvas canvas;
  const uint32_t* colours = nullptr;  // one per pen, for the palette given to Take
};

class ScreenDamage {
 public:
  // A tile (tiles.h): the unit in which changes are gathered into rectangles.
  static constexpr int kTileWidth = Tile::kWidth;
  static constexpr int kTileHeight = Tile::kHeight;
  // What one more rectangle costs whoever sends them, in pixels: two neighbouring changes are
  // sent as one rectangle when that adds fewer unchanged pixels than this. Measured on an X
  // server: larger rectangles cost more in copying than they save in requests, above all in a
  // scaled window, and smaller tiles more in requests.
  static constexpr int kRectanglePixels = 256;

  // What Take gathers the changes into: rectangles to send (the window), or only the stretches
  // of changed pixels, for whoever looks at each changed pixel again (the mirror).
  enum class Gather { Rectangles, Stretches };

  // When the marks Take found are cleared: at once, or by ReleaseMarks once what they marked is
  // on its way to the display. Until then they read as set (kTakenMark) to anyone who looks at
  // the segment, as the next desktop does after this one was killed.
  enum class MarkRelease { OnTake, Explicit };
  // A mark Take found, not yet released; a writer's mark (1) replaces it.
  static constexpr uint8_t kTakenMark = 2;

  ScreenDamage(int width, int height, Gather gather = Gather::Rectangles,
               MarkRelease release = MarkRelease::OnTake);

  // Compares live (width x height pens, row after row) and the colours of its pens (rgb4, one
  // per pen) with what the last call took, takes the changes into shown() and palette(), and
  // returns disjoint rectangles that cover every changed pixel; empty when nothing changed. The
  // first call, and the first after Invalidate, return the whole screen. With marks (live's
  // change marks, see BitMap::ChangeMarks) only the marked parts are compared, and the marks
  // are taken (see MarkRelease); null compares all of live. Show the pixels from shown(), not from
  // live: a pixel written during the call is then either shown now or found by the next call. With
  // a picture, every pixel taken (changed, or of a pen whose colour changed) is also written there
  // in its colour. Gathering stretches, it returns them instead: per row, the stretch from the
  // first to the last changed pixel of each mark's (or tile's) worth, each a rectangle one row
  // high; they cover every changed pixel, and may overlap where pens were recoloured.
  const std::vector<Rect>& Take(const uint8_t* live, const uint16_t palette[host::kPenCount],
                                uint8_t* marks = nullptr, const ColourPicture* picture = nullptr);

  // With MarkRelease::Explicit: clears the marks the last Take found, unless written since.
  void ReleaseMarks(uint8_t* marks);

  // The next Take returns the whole screen (whoever shows it lost its picture).
  void Invalidate() { whole_ = true; }

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* shown() const { return shown_.data(); }  // the pens as last taken
  const uint16_t* palette() const { return palette_; }    // their colours as last taken

 private:
  // The changed pixels found so far in one tile of the current band of rows.
  struct TileBounds {
    int left, right, top, bottom;  // inclusive; left > right while the tile is unchanged
  };

  // The row of a screen offset, for offsets that only grow.
  struct RowCursor {
    int y = 0;
    size_t rowStart = 0;

    void MoveTo(size_t offset, int width) {
      while (offset >= rowStart + width) {
        rowStart += width;
        ++y;
      }
    }
  };

  bool TakeMarks(uint8_t* marks);
  void TakeMarkedParts(const uint8_t* live);
  void Prefetch(const uint8_t* live, size_t mark, RowCursor* ahead) const;
  void TakeChanges(const uint8_t* live, int y, int begin, int end);
  void TakeStretch(const uint8_t* live, int y, int begin, int end);
  void Convert(int y, int first, int last);
  void Include(int y, int first, int last);
  void FinishBandsBefore(int band);
  void FindRecolouredPixels(int top, int bottom);
  void EmitBand();

  int width_;
  int height_;
  Gather gather_;
  MarkRelease release_;
  bool whole_ = true;
  std::vector<uint8_t> shown_;
  std::vector<size_t> marked_;  // the marks set since the last call, while one runs
  uint16_t palette_[host::kPenCount] = {};
  std::vector<TileBounds> tiles_;  // one per tile across the screen
  std::vector<Rect> rects_;        // or the stretches
  // While a call runs:
  const ColourPicture* picture_ = nullptr;
  bool recoloured_[host::kPenCount] = {};
  bool anyRecoloured_ = false;
  int band_ = 0;          // the band of rows being gathered
  bool touched_ = false;  // whether a tile of it changed
};

}  // namespace desktop

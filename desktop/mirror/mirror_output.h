// What a mirrored display must be sent so that it shows the programs' pixels: the display keeps
// its own picture (the root window's background, a wallpaper) everywhere except where live
// differs from the reference on a pixel the mirror shows; there it shows that pen's colour.
//
// MirrorOutput remembers what the display shows at every pixel and, for the areas that may have
// changed (the change detector's rectangles, redrawn and exposed areas), gathers only the pixels
// whose picture must change into one batch: rows of pixels back to the display's own picture,
// and per pen the rows of pixels to fill with its colour. No X11 here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "desktop/mirror/mirror_scene.h"
#include "desktop/mirror/pixel_sink.h"

namespace desktop {

class MirrorOutput {
 public:
  MirrorOutput(int width, int height);

  // Gathers into the batch every pixel inside areas whose wanted picture (shown's pen where
  // MirrorShows, else the display's own) differs from what the display shows, or shows a pen
  // whose colour in palette (0x0RGB per pen) changed since the last call, and takes the batch
  // as sent. Areas may overlap and need not lie inside the screen.
  const PixelBatch& Update(const DesktopScene& scene, const uint8_t* shown,
                           const uint8_t* reference, const uint16_t* palette,
                           std::span<const Rect> areas);

  // The display has drawn its own picture over area (an exposure): nothing of ours shows there.
  void Forget(const Rect& area);
  // Makes the next Update of an area send every program pixel in it again, whatever the display
  // is believed to show (after a moment in which exposures may have gone unseen).
  void Doubt(const Rect& area);

  // Every pixel that shows a pen, as clears: what gives the display its own picture back.
  const PixelBatch& GiveBack();

  // Whether the display is believed to show a program's pixel anywhere.
  bool ShowsAnything() const;

 private:
  // What the display shows at a pixel: the pen we drew, or its own picture. Pen 0 (the backdrop)
  // stands for its own picture: a program's pixel differs from the reference, which is the
  // backdrop wherever one is shown.
  static constexpr uint8_t kOwn = kBackdropPen;

  // The run being gathered: pixels side by side in one row that want one picture.
  struct Runs {
    uint8_t wanted = kOwn;
    int start = 0;
    int row = 0;
    int length = 0;
    void Add(MirrorOutput& output, uint8_t pen, int x, int y);
    void Flush(MirrorOutput& output);
  };

  void Look(const DesktopScene& scene, const uint8_t* shown, const uint8_t* reference,
            const Rect& area, bool always);
  void Prefetch(const uint8_t* shown, const uint8_t* reference, const Rect& area) const;
  void AddRun(uint8_t wanted, int x, int y, int length);

  int width_;
  int height_;
  std::vector<uint8_t> onDisplay_;       // per pixel: a pen, or kOwn
  std::vector<Rect> doubted_;            // sent again whatever onDisplay_ says
  std::array<uint16_t, 256> palette_{};  // the pens' colours as last sent
  std::array<bool, 256> recoloured_{};   // per pen: its colour changed since the last call
  PixelBatch batch_;
  Runs runs_;  // the one being gathered: it goes on from one area to the next beside it
};

}  // namespace desktop

/*
 * Works out the least to send so that the display matches the screen. onDisplay_ remembers for
 * each pixel the pen last sent, or kOwn where the backdrop's own picture shows; Update compares
 * the wanted state with it and gathers the differences into horizontal runs. Forget and Doubt
 * correct that memory when the display changed by other means, and GiveBack clears whatever is
 * still drawn. Update and GiveBack share one batch, so the reference they return holds only until
 * the next of these calls.
 */
#include "desktop/mirror_output.h"

#include <algorithm>

namespace desktop {

void MirrorBatch::Clear() {
  clears.clear();
  // Only the pens listed have runs, so the other lists need no visit.
  for (const uint8_t pen : pens) fills[pen].clear();
  pens.clear();
  pixels = 0;
}

MirrorOutput::MirrorOutput(int width, int height)
    : width_(width), height_(height), onDisplay_(static_cast<size_t>(width) * height, kOwn) {}

void MirrorOutput::AddRun(uint16_t wanted, int x, int y, int length) {
  const PixelRun run{static_cast<int16_t>(x), static_cast<int16_t>(y),
                     static_cast<uint16_t>(length)};
  batch_.pixels += static_cast<size_t>(length);
  if (wanted == kOwn) {
    batch_.clears.push_back(run);
    return;
  }
  std::vector<PixelRun>& fills = batch_.fills[wanted];
  // A pen is listed at its first run only, so pens has no duplicates and Clear finds every list in
  // use.
  if (fills.empty()) batch_.pens.push_back(static_cast<uint8_t>(wanted));
  fills.push_back(run);
}

const MirrorBatch& MirrorOutput::Update(const MirrorScene& scene, const uint8_t* shown,
                                        const uint8_t* reference, const uint16_t* palette,
                                        std::span<const Rect> areas) {
  batch_.Clear();
  for (int pen = 0; pen < 256; ++pen) {
    // A recoloured pen makes its pixels be sent again, but only inside the areas given, so the
    // caller must pass areas that cover them.
    recoloured_[pen] = palette[pen] != palette_[pen];
    palette_[pen] = palette[pen];
  }
  for (const Rect& rect : areas) {
    const Rect area = Intersect(rect, {0, 0, width_, height_});
    for (int y = area.y; y < area.y + area.height; ++y) {
      const size_t row = static_cast<size_t>(y) * width_;
      int runStart = 0, runLength = 0;
      uint16_t runWanted = kOwn;
      for (int x = area.x; x < area.x + area.width; ++x) {
        const size_t i = row + x;
        // A pixel equal to the reference, or one the scene does not show, goes back to the
        // backdrop's picture.
        const uint16_t wanted =
            shown[i] != reference[i] && MirrorShows(scene, reference, x, y) ? shown[i] : kOwn;
        if (wanted == onDisplay_[i] && !recoloured_[wanted]) continue;
        onDisplay_[i] = wanted;
        // A skipped pixel ends a run: pen 7 wanted at 10, 11 and 13, with 12 already right, gives
        // a run of 2 at 10 and one of 1 at 13.
        if (runLength > 0 && wanted == runWanted && runStart + runLength == x) {
          ++runLength;
          continue;
        }
        if (runLength > 0) AddRun(runWanted, runStart, y, runLength);
        runStart = x;
        runLength = 1;
        runWanted = wanted;
      }
      // Runs never cross a row, so the last one is closed here.
      if (runLength > 0) AddRun(runWanted, runStart, y, runLength);
    }
  }
  return batch_;
}

// Nothing is sent: the pixels count as the backdrop's own, and GiveBack will not clear them.
void MirrorOutput::Forget(const Rect& rect) {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(onDisplay_.begin() + static_cast<ptrdiff_t>(y) * width_ + area.x, area.width, kOwn);
  }
}

void MirrorOutput::Doubt(const Rect& rect) {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      uint16_t& state = onDisplay_[static_cast<size_t>(y) * width_ + x];
      // Unlike in Forget, the pixel still counts as drawn, so GiveBack clears it.
      if (state != kOwn) state = kUnknown;
    }
  }
}

const MirrorBatch& MirrorOutput::GiveBack() {
  batch_.Clear();
  for (int y = 0; y < height_; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    int x = 0;
    while (x < width_) {
      if (onDisplay_[row + x] == kOwn) {
        ++x;
        continue;
      }
      // Pens do not matter here: neighbours of pens 3, 3 and 9 become one clear of 3. Each is set
      // to kOwn on the way, so a second call gives an empty batch.
      const int start = x;
      while (x < width_ && onDisplay_[row + x] != kOwn) onDisplay_[row + x++] = kOwn;
      AddRun(kOwn, start, y, x - start);
    }
  }
  return batch_;
}

bool MirrorOutput::ShowsAnything() const {
  return std::any_of(onDisplay_.begin(), onDisplay_.end(), [](uint16_t s) { return s != kOwn; });
}

}  // namespace desktop

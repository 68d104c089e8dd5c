#include "desktop/mirror/mirror_output.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace desktop {
namespace {

// Eight pixels as one word, the first in its lowest byte.
static_assert(std::endian::native == std::endian::little);
// Copied with memcpy because a look may start at any column, so the address need not be aligned.
uint64_t Load8(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

}  // namespace

void PixelBatch::Clear() {
  clears.clear();
  for (const uint8_t pen : pens) fills[pen].clear();
  pens.clear();
  pixels = 0;
}

MirrorOutput::MirrorOutput(int width, int height)
    : width_(width), height_(height), onDisplay_(static_cast<size_t>(width) * height, kOwn) {}

void MirrorOutput::Runs::Add(MirrorOutput& output, uint8_t pen, int x, int y) {
  // A run from 10 of length 3 grows only by the pixel at 13; a skipped pixel, another pen or a new
  // row starts a new run.
  if (length > 0 && pen == wanted && y == row && start + length == x) {
    ++length;
    return;
  }
  Flush(output);
  wanted = pen;
  start = x;
  row = y;
  length = 1;
}

void MirrorOutput::Runs::Flush(MirrorOutput& output) {
  if (length > 0) output.AddRun(wanted, start, row, length);
  length = 0;
}

void MirrorOutput::AddRun(uint8_t wanted, int x, int y, int length) {
  const PixelRun run{static_cast<int16_t>(x), static_cast<int16_t>(y),
                     static_cast<uint16_t>(length)};
  batch_.pixels += static_cast<size_t>(length);
  if (wanted == kOwn) {
    batch_.clears.push_back(run);
    return;
  }
  std::vector<PixelRun>& fills = batch_.fills[wanted];
  // Tested before the push: an empty vector means this is the pen's first run, which keeps pens
  // free of duplicates.
  if (fills.empty()) batch_.pens.push_back(wanted);
  fills.push_back(run);
}

// Gathers the pixels of area whose picture must change (with always, every pixel that shows or
// should show a pen) into runs. Only a pixel where a program drew or that shows a pen needs a
// look; eight at a time are passed over while none does, which is most of any area.
void MirrorOutput::Look(const DesktopScene& scene, const uint8_t* shown, const uint8_t* reference,
                        const Rect& rect, bool always) {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  Runs& runs = runs_;
  const auto look = [&](int x, int y, size_t i) {
    const uint8_t wanted =
        shown[i] != reference[i] && MirrorShows(scene, reference, x, y) ? shown[i] : kOwn;
    uint8_t& state = onDisplay_[i];
    if (always ? wanted == kOwn && state == kOwn : wanted == state && !recoloured_[wanted]) {
      return;
    }
    state = wanted;
    runs.Add(*this, wanted, x, y);
  };
  for (int y = area.y; y < area.y + area.height; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    const int end = area.x + area.width;
    int x = area.x;
    for (; x + 8 <= end; x += 8) {
      const size_t i = row + x;
      uint64_t busy = (Load8(shown + i) ^ Load8(reference + i)) | Load8(onDisplay_.data() + i);
      while (busy != 0) {
        const int k = __builtin_ctzll(busy) / 8;
        look(x + k, y, i + k);
        busy &= ~(uint64_t{0xFF} << (8 * k));
      }
    }
    for (; x < end; ++x) look(x, y, row + x);
  }
}

const PixelBatch& MirrorOutput::Update(const DesktopScene& scene, const uint8_t* shown,
                                       const uint8_t* reference, const uint16_t* palette,
                                       std::span<const Rect> areas) {
  batch_.Clear();
  for (int pen = 0; pen < 256; ++pen) {
    recoloured_[pen] = pen != kOwn && palette[pen] != palette_[pen];
    palette_[pen] = palette[pen];
  }
  for (const Rect& area : doubted_) Look(scene, shown, reference, area, true);
  doubted_.clear();
  // The areas lie scattered over the screen: their rows are asked for from memory some areas
  // ahead (most are a row of a few changed pixels), so that a look seldom waits for them.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < areas.size(); ++i) {
    if (i + kAhead < areas.size()) Prefetch(shown, reference, areas[i + kAhead]);
    Look(scene, shown, reference, areas[i], false);
  }
  runs_.Flush(*this);
  return batch_;
}

void MirrorOutput::Prefetch(const uint8_t* shown, const uint8_t* reference,
                            const Rect& rect) const {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  for (int y = area.y; y < area.y + area.height; ++y) {
    const size_t first = static_cast<size_t>(y) * width_ + area.x;
    // Rounded down to a multiple of 64, so that a row starting at 130 is fetched from 128 on.
    for (size_t i = first & ~size_t{63}; i < first + area.width; i += 64) {
      __builtin_prefetch(shown + i);
      __builtin_prefetch(reference + i);
      __builtin_prefetch(onDisplay_.data() + i);
    }
  }
}

void MirrorOutput::Forget(const Rect& rect) {
  const Rect area = Intersect(rect, {0, 0, width_, height_});
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(onDisplay_.begin() + static_cast<ptrdiff_t>(y) * width_ + area.x, area.width, kOwn);
  }
}

// Leaves onDisplay_ as it is: after a Forget, a pen still on the display but no longer wanted
// would not be cleared.
void MirrorOutput::Doubt(const Rect& area) {
  doubted_.push_back(area);
}

const PixelBatch& MirrorOutput::GiveBack() {
  batch_.Clear();
  doubted_.clear();
  for (int y = 0; y < height_; ++y) {
    const size_t row = static_cast<size_t>(y) * width_;
    int x = 0;
    while (x < width_) {
      if (onDisplay_[row + x] == kOwn) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width_ && onDisplay_[row + x] != kOwn) onDisplay_[row + x++] = kOwn;
      AddRun(kOwn, start, y, x - start);
    }
  }
  return batch_;
}

bool MirrorOutput::ShowsAnything() const {
  return std::any_of(onDisplay_.begin(), onDisplay_.end(), [](uint8_t s) { return s != kOwn; });
}

}  // namespace desktop

#include "desktop/mirror/stale_pixels.h"

#include <cstdint>
#include <memory>

#include "platform/graphics.h"
#include "platform/host/machine.h"

namespace desktop {

void GiveBackStalePixels(const std::string& name, PixelSink& sink) {
  std::string error;
  const std::unique_ptr<host::Machine> stale = host::Machine::Attach(name, &error);
  // The geometry is the one checked at attaching, never read from the header again.
  if (!stale || stale->DesktopRuns()) return;
  const int width = stale->width();
  const int height = stale->height();
  if (stale->header().mirrorsDisplay == 0 || width != sink.width() || height != sink.height()) {
    return;
  }
  // A pixel to clear: a program's (live differs from the reference), or one written since the
  // dead desktop last looked (its mark is still set): it may show what was there before.
  const uint8_t* live = stale->live();
  const uint8_t* reference = stale->reference();
  const uint8_t* marks = stale->changeMarks();
  const auto clear = [&](size_t i) {
    return live[i] != reference[i] || marks[i >> kChangeMarkShift] != 0;
  };
  PixelBatch batch;
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    for (int x = 0; x < width;) {
      if (!clear(row + x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && clear(row + x)) ++x;
      batch.clears.push_back(
          {static_cast<int16_t>(start), static_cast<int16_t>(y), static_cast<uint16_t>(x - start)});
    }
  }
  if (batch.clears.empty()) return;
  const uint16_t palette[host::kPenCount] = {};  // clears use no colour
  sink.Send(batch, palette);
  sink.Sync();
}

}  // namespace desktop

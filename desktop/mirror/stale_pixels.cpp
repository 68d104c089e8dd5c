#include "desktop/mirror/stale_pixels.h"

#include <cstdint>
#include <memory>

#include "platform/host/process.h"

namespace desktop {

void GiveBackStalePixels(const std::string& name, DisplayRoot& root) {
  std::string error;
  const std::unique_ptr<host::Machine> stale = host::Machine::Attach(name, &error);
  if (!stale || host::DesktopAlive(stale->header())) return;
  const host::MachineHeader& header = stale->header();
  if (header.mirrorsDisplay == 0 || header.width != root.width() ||
      header.height != root.height()) {
    return;
  }
  MirrorBatch batch;
  const uint8_t* live = stale->live();
  const uint8_t* reference = stale->reference();
  for (int y = 0; y < header.height; ++y) {
    const size_t row = static_cast<size_t>(y) * header.width;
    for (int x = 0; x < header.width;) {
      if (live[row + x] == reference[row + x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < header.width && live[row + x] != reference[row + x]) ++x;
      batch.clears.push_back(
          {static_cast<int16_t>(start), static_cast<int16_t>(y), static_cast<uint16_t>(x - start)});
    }
  }
  if (batch.clears.empty()) return;
  const uint16_t palette[host::kPenCount] = {};  // clears use no colour
  root.Send(batch, palette);
  root.Sync();
}

}  // namespace desktop

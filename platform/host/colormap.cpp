// The colour map and its shared pens. Every share a process holds is counted twice: on the
// entry (shareCount) and in the process's slot, so that the shares of a process that died can
// be given back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/graphics.h"
#include "platform/host/context.h"
#include "platform/host/process.h"
#include "platform/host/screen_objects.h"
#include "platform/host/service_hooks.h"

namespace {

// Two steps of a 4-bit gun: the farthest a shared pen may be from the colour asked for.
constexpr int kNearSteps = 2;
constexpr uint16_t kMaxShares = std::numeric_limits<uint16_t>::max();

int EntryCount(const host::MachineHeader& header) {
  // Read from the header, which any process may have written: no shift past the table.
  return header.depth >= 8 ? host::kPenCount : 1 << std::max<int>(header.depth, 0);
}

int Gun(uint16_t rgb4, int shift) {
  return (rgb4 >> shift) & 0xF;
}

// The pen to share for the colour, or -1. A pen whose counts are full is passed over, so that
// a count never wraps to zero while the pen is in use.
int ChoosePen(const host::MachineHeader& header, uint16_t rgb4) {
  const int entries = EntryCount(header);
  for (int pen = 0; pen < entries; ++pen) {
    const host::PenEntry& entry = header.pens[pen];
    if (entry.kind == host::PenKind::Shared && entry.rgb4 == rgb4 &&
        entry.shareCount < kMaxShares) {
      return pen;
    }
  }
  for (int pen = 0; pen < entries; ++pen) {
    if (header.pens[pen].kind == host::PenKind::Free) return pen;
  }
  int best = -1;
  int bestDistance = 0;
  for (int pen = 0; pen < entries; ++pen) {
    const host::PenEntry& entry = header.pens[pen];
    if (entry.kind != host::PenKind::Shared || entry.shareCount == kMaxShares) continue;
    int distance = 0;
    bool near = true;
    for (int shift : {8, 4, 0}) {
      const int step = std::abs(Gun(entry.rgb4, shift) - Gun(rgb4, shift));
      near = near && step <= kNearSteps;
      distance += step * step;
    }
    if (near && (best < 0 || distance < bestDistance)) {
      best = pen;
      bestDistance = distance;
    }
  }
  return best;
}

// This process's slot, if it has one; a release never claims a slot.
host::ProcessSlot* FindOwnSlot(host::MachineHeader& header) {
  const int32_t pid = static_cast<int32_t>(getpid());
  for (host::ProcessSlot& slot : header.processes) {
    if (slot.pid == pid) return &slot;
  }
  return nullptr;
}

int32_t SharePen(host::Context& context, host::MachineHeader& header, uint16_t rgb4) {
  if (header.noSharedPens != 0) return -1;
  host::RegistryGuard guard(header, context.desktop);
  host::ProcessSlot* slot = host::CurrentProcessSlot(context);
  if (slot == nullptr) return -1;  // a share nobody could give back
  const int pen = ChoosePen(header, rgb4);
  if (pen < 0 || slot->penShares[pen] == kMaxShares) return -1;
  host::PenEntry& entry = header.pens[pen];
  if (entry.kind == host::PenKind::Free) entry = {rgb4, host::PenKind::Shared, 0};
  ++entry.shareCount;
  ++slot->penShares[pen];
  ++header.counters.pensObtained;
  return pen;
}

}  // namespace

int32_t GetRGB4(ColorMap* colorMap, int32_t entry) {
  const host::MachineHeader* header = host::ColorMapHeader(colorMap);
  if (header == nullptr || entry < 0 || entry >= EntryCount(*header)) return -1;
  return header->pens[entry].rgb4;
}

int32_t ObtainBestPenA(ColorMap* colorMap, uint32_t red, uint32_t green, uint32_t blue,
                       const TagItem* /*tags*/) {
  host::Context& context = host::CurrentContext();
  host::MachineHeader* header = host::ColorMapHeader(colorMap);
  const auto rgb4 = static_cast<uint16_t>((red >> 28) << 8 | (green >> 28) << 4 | (blue >> 28));
  const int32_t pen = header == nullptr ? -1 : SharePen(context, *header, rgb4);
  host::hooks::PenObtained(context, red, green, blue, pen);
  return pen;
}

void ReleasePen(ColorMap* colorMap, uint32_t pen) {
  host::hooks::PenReleased(host::CurrentContext(), pen);
  host::MachineHeader* header = host::ColorMapHeader(colorMap);
  if (header == nullptr) return;
  if (pen >= static_cast<uint32_t>(host::kPenCount)) {
    ++header->counters.unheldPenReleases;
    return;
  }
  host::RegistryGuard guard(*header, host::CurrentContext().desktop);
  host::ProcessSlot* slot = FindOwnSlot(*header);
  if (slot == nullptr || slot->penShares[pen] == 0) {
    ++header->counters.unheldPenReleases;
    return;
  }
  host::PenEntry& entry = header->pens[pen];
  --slot->penShares[pen];
  if (entry.shareCount > 0) --entry.shareCount;
  if (entry.shareCount == 0 && entry.kind == host::PenKind::Shared)
    entry.kind = host::PenKind::Free;
  ++header->counters.pensReleased;
}

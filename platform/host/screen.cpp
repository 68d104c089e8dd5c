// The public screen. Each process has one Screen object for its machine's Workbench screen,
// held in the context (ScreenHold): filled from the machine header at every lock and kept
// while any lock is held.
#include <cstring>

#include "platform/host/context.h"
#include "platform/intuition.h"

namespace {

// Geometry and handles are refreshed at every lock; the rastport's pens and draw mode only at
// the first, since they are the process's own view while it holds the screen.
void FillScreen(host::ScreenHold& hold, host::Machine& machine, bool firstLock) {
  host::MachineHeader& header = machine.header();
  hold.colorMap.header = &header;
  Screen& screen = hold.screen;
  screen.LeftEdge = header.leftEdge;
  screen.TopEdge = header.topEdge;
  // The geometry as attaching checked it, not as the header says now.
  screen.Width = static_cast<int16_t>(machine.width());
  screen.Height = static_cast<int16_t>(machine.height());
  screen.BarHeight = header.barHeight;
  screen.BitMap.BytesPerRow = static_cast<uint16_t>(machine.width());
  screen.BitMap.Rows = static_cast<uint16_t>(machine.height());
  screen.BitMap.Depth = static_cast<uint8_t>(machine.depth());
  screen.BitMap.Pixels = machine.live();
  screen.BitMap.ChangeMarks = machine.changeMarks();
  screen.RastPort.BitMap = &screen.BitMap;
  if (firstLock) {
    screen.RastPort.FgPen = 1;
    screen.RastPort.BgPen = 0;
    screen.RastPort.DrawMode = JAM2;
  }
  screen.ViewPort.ColorMap = &hold.colorMap;
  screen.LayerInfo.lock = host::LayerLockOf(header);
  screen.Title = "Workbench Screen";
}

// After the last unlock the object keeps no way into the machine: a stale pointer reads -1.
void EmptyScreen(host::ScreenHold& hold) {
  hold.screen = Screen();
  hold.colorMap.header = nullptr;
}

}  // namespace

Screen* LockPubScreen(const char* name) {
  if (name != nullptr && std::strcmp(name, "Workbench") != 0) return nullptr;
  host::Context& context = host::CurrentContext();
  host::MachineHeader& header = context.machine->header();
  if (header.screenOpen != 1) return nullptr;
  host::ScreenHold& hold = context.screen;
  FillScreen(hold, *context.machine, hold.locks == 0);
  ++hold.locks;
  ++header.counters.screenLocks;
  return &hold.screen;
}

void UnlockPubScreen(const char* /*name*/, Screen* screen) {
  host::Context& context = host::CurrentContext();
  host::ScreenHold& hold = context.screen;
  if (screen == nullptr || screen != &hold.screen || hold.locks == 0) return;
  ++context.machine->header().counters.screenUnlocks;
  if (--hold.locks == 0) EmptyScreen(hold);
}

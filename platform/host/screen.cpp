// The public screen. Each process has one Screen object for the bound machine's Workbench
// screen, filled from the machine header at its first lock and kept while any lock is held.
#include <cstring>

#include "platform/host/screen_objects.h"
#include "platform/intuition.h"

namespace {

struct ScreenHold {
  Screen screen;
  ColorMap colorMap;
  host::Machine* machine = nullptr;
  int locks = 0;
};

ScreenHold& Hold() {
  static ScreenHold hold;
  return hold;
}

// Geometry and handles are refreshed at every lock; the rastport's pens and draw mode only at
// the first, since they are the process's own view while it holds the screen.
void FillScreen(ScreenHold& hold, host::Machine& machine, bool firstLock) {
  host::MachineHeader& header = machine.header();
  hold.machine = &machine;
  hold.colorMap.header = &header;
  Screen& screen = hold.screen;
  screen.LeftEdge = header.leftEdge;
  screen.TopEdge = header.topEdge;
  screen.Width = header.width;
  screen.Height = header.height;
  screen.BarHeight = header.barHeight;
  screen.BitMap.BytesPerRow = static_cast<uint16_t>(header.width);
  screen.BitMap.Rows = static_cast<uint16_t>(header.height);
  screen.BitMap.Depth = header.depth;
  screen.BitMap.Pixels = machine.live();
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
void EmptyScreen(ScreenHold& hold) {
  hold.screen = Screen();
  hold.colorMap.header = nullptr;
  hold.machine = nullptr;
}

}  // namespace

Screen* LockPubScreen(const char* name) {
  host::Machine* machine = host::CurrentMachine();
  if (machine == nullptr) return nullptr;
  if (name != nullptr && std::strcmp(name, "Workbench") != 0) return nullptr;
  host::MachineHeader& header = machine->header();
  if (header.screenOpen != 1) return nullptr;
  ScreenHold& hold = Hold();
  // Locks held on a machine that is no longer bound do not carry over to this one.
  if (hold.machine != machine) hold.locks = 0;
  FillScreen(hold, *machine, hold.locks == 0);
  ++hold.locks;
  ++header.counters.screenLocks;
  return &hold.screen;
}

void UnlockPubScreen(const char* /*name*/, Screen* screen) {
  ScreenHold& hold = Hold();
  if (screen == nullptr || screen != &hold.screen || hold.locks == 0) return;
  host::Machine* machine = host::CurrentMachine();
  if (machine != hold.machine) return;  // locked on another machine, long gone
  ++machine->header().counters.screenUnlocks;
  if (--hold.locks == 0) EmptyScreen(hold);
}

// A program of the start-up code's own, for its tests: it prints its task name, which services
// it found and whether the desktop knows it, then closes what is open, as a program does.
#include <unistd.h>

#include <cstdio>

#include "platform/exec.h"
#include "platform/host/context.h"
#include "platform/libraries.h"
#include "platform/timer.h"

namespace {

bool Registered() {
  host::Machine* machine = host::CurrentContext().machine.get();
  if (machine == nullptr) return false;
  host::RegistryGuard guard(machine->header());
  for (const host::ProcessSlot& slot : machine->header().processes) {
    if (slot.pid == getpid()) return true;
  }
  return false;
}

bool TimerOpens() {
  TimeRequest request;
  request.Request.io_Message.mn_Length = sizeof(request);
  const bool opened = OpenDevice(TIMERNAME, UNIT_MICROHZ, &request.Request, 0) == 0;
  if (opened) CloseDevice(&request.Request);
  return opened;
}

}  // namespace

int ProgramEntry() {
  std::printf("task=%s\n", FindTask(nullptr)->tc_Node.ln_Name);
  std::printf("intuition=%d graphics=%d commodities=%d icon=%d layers=%d timer=%d\n",
              IntuitionBase != nullptr, GfxBase != nullptr, CxBase != nullptr, IconBase != nullptr,
              LayersBase != nullptr, TimerOpens());
  std::printf("registered=%d\n", Registered());
  for (Library* base : {IntuitionBase, GfxBase, CxBase, IconBase, LayersBase}) {
    if (base != nullptr) CloseLibrary(base);
  }
  return 0;
}

ProgramAbout AboutProgram() {
  return {"$VER: startup_probe 1.0 (1.1.2024) by the Velmora team",
          "A program that tells which services the start-up code opened."};
}

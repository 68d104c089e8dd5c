// The services' hooks as the programs and the desktop run them: the real waits, the requester
// on the desktop, the host priority; nothing recorded. A test executable links its own instead
// (see service_hooks.h), so this file must define every hook and nothing else.
#include "platform/dos.h"
#include "platform/host/kernel.h"
#include "platform/host/requester_host.h"
#include "platform/host/service_hooks.h"

namespace host::hooks {

// The waits end the program when its desktop ends meanwhile (desktop_watch.h).
void Delay(Context& context, int32_t ticks) {
  if (ticks > 0) context.desktop.Sleep(uint64_t(ticks) * 1000000 / TICKS_PER_SECOND);
}

void TimerDelay(Context& context, uint64_t microseconds) {
  context.desktop.Sleep(microseconds);
}

int32_t EasyRequest(Context& context, const EasyStruct& easyStruct) {
  return AwaitDesktopAnswer(context, easyStruct);
}

void TaskPriorityChanged(Context& context, int8_t priority) {
  ApplyHostPriority(context.task, priority);
}

void PenObtained(Context& /*context*/, uint32_t /*red*/, uint32_t /*green*/, uint32_t /*blue*/,
                 int32_t /*pen*/) {}

void PenReleased(Context& /*context*/, uint32_t /*pen*/) {}

void LibraryClosed(Context& /*context*/, const Library* /*library*/) {}

}  // namespace host::hooks

// The services' hooks as the programs and the desktop run them: the real waits, the requester
// on the desktop, the host priority; nothing recorded. A test executable links its own instead
// (see service_hooks.h), so this file must define every hook and nothing else.
#include "platform/host/kernel.h"
#include "platform/host/requester_host.h"
#include "platform/host/service_hooks.h"

namespace host::hooks {

void Delay(Context& /*context*/, int32_t ticks) {
  SleepTicks(ticks);
}

void TimerDelay(Context& /*context*/, uint64_t microseconds) {
  SleepMicroseconds(microseconds);
}

int32_t EasyRequest(Context& context, const EasyStruct& easyStruct) {
  return AwaitDesktopAnswer(*context.machine, easyStruct);
}

void TaskPriorityChanged(Context& context, int8_t priority) {
  ApplyHostPriority(context.task, priority);
}

void PenObtained(Context& /*context*/, uint32_t /*red*/, uint32_t /*green*/, uint32_t /*blue*/,
                 int32_t /*pen*/) {}

void PenReleased(Context& /*context*/, uint32_t /*pen*/) {}

void LibraryClosed(Context& /*context*/, const Library* /*library*/) {}

}  // namespace host::hooks

// The points where a service meets what a unit test must see or must not wait for: the sleeps,
// the requester, the host priority, and the pens and libraries a test checks.
//
// Two implementations, one chosen at link time. The platform library's (live_hooks.cpp) does
// the real work and records nothing. The test library's (in test_machine.cpp) records each call
// in the bound test machine's service log, skips the sleeps unless the log asks for them,
// answers requesters from the log, and leaves the host priority alone; without a log it does
// what the live one does. A test executable links the test machine before the platform
// library, so the live definitions are never pulled from the library's archive; the programs
// and the desktop link no test library and get the live ones. Both define every hook below.
#pragma once

#include <cstdint>

#include "platform/host/context.h"

namespace host::hooks {

// Delay's wait of ticks (a fiftieth of a second each; none when not positive).
void Delay(Context& context, int32_t ticks);
// A timer request's wait (TR_ADDREQUEST).
void TimerDelay(Context& context, uint64_t microseconds);
// A requester: shown on the desktop, and its answer (EasyRequestArgs).
int32_t EasyRequest(Context& context, const EasyStruct& easyStruct);
// The own task's priority changed: it is applied to the host process.
void TaskPriorityChanged(Context& context, int8_t priority);
// A shared pen asked for (ObtainBestPenA, with its result) and one given back (ReleasePen).
void PenObtained(Context& context, uint32_t red, uint32_t green, uint32_t blue, int32_t pen);
void PenReleased(Context& context, uint32_t pen);
// CloseLibrary of a base, which may be null or closed already.
void LibraryClosed(Context& context, const Library* library);

}  // namespace host::hooks

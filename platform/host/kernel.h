// The host side of the task that the kernel's services share: its break signal, its priority
// on the host and its sleeps. The start-up code installs the break handlers.
#pragma once

#include <cstdint>

namespace host {

struct TaskState;

// Makes SIGINT and SIGTERM set the current task's Ctrl-C signal (see SignalBreak, context.h).
void InstallBreakHandlers();

// Applies the task's priority to the host process, best effort: a negative priority makes the
// process nicer (up to 19 steps at -127), a priority of 0 or more runs it at the niceness it
// was started with; the host's refusal is ignored.
void ApplyHostPriority(TaskState& task, int32_t priority);

// Sleeps on the monotonic clock until the time has passed; a signal does not cut it short.
void SleepMicroseconds(uint64_t microseconds);
// Sleeps ticks of a fiftieth of a second; none when ticks is not positive.
void SleepTicks(int32_t ticks);

}  // namespace host

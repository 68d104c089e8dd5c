// The host side of the task that the kernel's services share: its break signal and its sleeps.
// The start-up code installs the break handlers; tests reset the task between cases.
#pragma once

#include <cstdint>

namespace host {

// Makes SIGINT and SIGTERM set the task's Ctrl-C signal.
void InstallBreakHandlers();
// Sets the Ctrl-C signal, as SIGINT would.
void SignalBreak();
// A fresh task: no signals set, priority 0.
void ResetTask();

// Sleeps on the monotonic clock until the time has passed; a signal does not cut it short.
void SleepMicroseconds(uint64_t microseconds);

}  // namespace host

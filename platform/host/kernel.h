// The host side of the task that the kernel's services share: its break signal and its sleeps.
// The start-up code installs the break handlers; tests reset the task between cases.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Makes SIGINT and SIGTERM set the task's Ctrl-C signal.
void InstallBreakHandlers();
// Sets the Ctrl-C signal, as SIGINT would.
void SignalBreak();
// A fresh task: no signals set, priority 0, no failure recorded.
void ResetTask();

// The task's last failure, as IoErr and Fault give it: a code, and a line for the user naming
// what failed and why.
struct TaskFailure {
  int32_t code = 0;
  std::string text;
};
void SetTaskFailure(int32_t code, std::string text);
const TaskFailure& LastTaskFailure();

// Sleeps on the monotonic clock until the time has passed; a signal does not cut it short.
void SleepMicroseconds(uint64_t microseconds);

}  // namespace host

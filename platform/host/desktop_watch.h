// A program lives only as long as the desktop that made its machine. Start-up arms the watch;
// from then on every sleep of the program (Delay, the timer, the requester's wait) and every
// look at a broker's port (once a pass of the main loop) notices the desktop's end. The program
// then ends at once, with one line on standard error naming the desktop and exit code 1, and
// gives nothing back into the dead machine: no pixel, no pen, no broker.
//
// The desktop is known by its pid and start time (MachineHeader), so a later process given the
// same pid, or a newer desktop of the same name, does not pass for it. A pidfd of the desktop
// wakes a sleep the moment the desktop ends; where the host gives none, the sleeps are cut
// into slices that each look again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/guards.h"

namespace host {

struct Context;

class DesktopWatch {
 public:
  // Starts watching the desktop that made the context's machine, named instance; false when
  // that desktop has ended already.
  bool Arm(Context& context, const std::string& instance);
  bool armed() const { return armed_; }

  // Ends the process, saying so, when the desktop has ended. A look costs a system call, so at
  // most one is taken every kCheckPeriodMicroseconds; the calls in between cost a clock read.
  void Check();
  // Sleeps for the time (none when 0), ending the process as soon as the desktop ends.
  void Sleep(uint64_t microseconds);

  static constexpr uint64_t kCheckPeriodMicroseconds = 50000;

 private:
  bool Gone();
  [[noreturn]] void EndWithDesktop();

  bool armed_ = false;
  FileDescriptor pidfd_;  // readable once the desktop has ended; none: watched by looking in /proc
  int32_t pid_ = 0;
  uint64_t startTime_ = 0;
  std::string instance_;
  std::string program_;
  uint64_t nextCheck_ = 0;  // monotonic microseconds
};

}  // namespace host

// A program lives only as long as the desktop that made its machine. Start-up arms the watch;
// from then on every sleep of the program (Delay, the timer, the requester's wait), every wait
// for one of the machine's locks and every look at a broker's port (once a pass of the main
// loop) notices the desktop's end. The program then ends at once, with one line on standard
// error naming the desktop and exit code 1, and gives nothing back into the dead machine: no
// pixel, no pen, no broker.
//
// The desktop runs exactly as long as it holds the exclusive flock on its segment, which the
// kernel drops when it ends (Machine::DesktopRuns). Nothing written into the segment can forge
// that. The pid in the header, when that process has the segment mapped, names the desktop in
// the line, and a pidfd of it wakes a sleep the moment it ends, so that a program stops drawing
// into a dead desktop's segment at once (the next run gives back what that shows); its end is
// only a reason to look at the flock. Sleeps are cut into slices that each look again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/guards.h"

namespace host {

struct Context;
class Machine;

class DesktopWatch {
 public:
  // Starts watching the desktop that made the context's machine, named instance; false when
  // that desktop has ended already.
  bool Arm(Context& context, const std::string& instance);
  bool armed() const { return armed_; }

  // Ends the process, saying so, when the desktop has ended. A look costs a system call, so at
  // most one is taken every kCheckPeriodMicroseconds; the calls in between cost a clock read.
  void Check();
  // Sleeps for the time (none when 0), ending the process within a slice of the desktop's end.
  void Sleep(uint64_t microseconds);

  static constexpr uint64_t kCheckPeriodMicroseconds = 50000;
  static constexpr uint64_t kSliceMicroseconds = 100000;  // the longest sleep between looks

 private:
  [[noreturn]] void EndWithDesktop();

  bool armed_ = false;
  Machine* machine_ = nullptr;
  int32_t pid_ = 0;       // the desktop's process, when the header names one that maps the segment
  FileDescriptor pidfd_;  // of pid_: readable once it has ended; none without one
  std::string instance_;
  std::string program_;
  uint64_t nextCheck_ = 0;  // monotonic microseconds
};

}  // namespace host

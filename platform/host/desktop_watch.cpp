/*
 * Ties the process to its desktop: Arm records the desktop's identity, and Check and Sleep end the
 * process once it is gone. Both poll a pidfd if one could be opened, and otherwise ask
 * ProcessAlive with the pid and start time. Until Arm succeeds, Check does nothing and Sleep is a
 * plain sleep. Both set nextCheck_, so a watched sleep spares a Check soon after it the look.
 */
#include "platform/host/desktop_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/host/context.h"
#include "platform/host/kernel.h"
#include "platform/host/process.h"

namespace host {
namespace {

constexpr uint64_t kSliceMicroseconds = 100000;  // without a pidfd: the longest blind sleep

uint64_t NowMicroseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// Whether the pidfd reports its process ended, waiting at most timeout (null: not at all).
bool Ended(int pidfd, const timespec* timeout) {
  pollfd ended = {pidfd, POLLIN, 0};
  static constexpr timespec kNoWait = {0, 0};
  // A wait interrupted by a signal returns -1 and counts as not ended.
  return ppoll(&ended, 1, timeout != nullptr ? timeout : &kNoWait, nullptr) > 0;
}

}  // namespace

bool DesktopWatch::Arm(Context& context, const std::string& instance) {
  const MachineHeader& header = context.machine->header();
  pid_ = header.desktopPid;
  startTime_ = header.desktopStartTime;
  instance_ = instance;
  program_ = context.program.name;
  // Opened before the DesktopAlive check: in the reverse order the pid could pass to another
  // process in between.
  pidfd_ = FileDescriptor(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  // The pidfd is of whichever process has the pid now: the desktop, while it still runs.
  if (!DesktopAlive(header)) return false;
  armed_ = true;
  nextCheck_ = NowMicroseconds() + kCheckPeriodMicroseconds;
  return true;
}

bool DesktopWatch::Gone() {
  if (pidfd_.valid()) return Ended(pidfd_.get(), nullptr);
  return !ProcessAlive(pid_, startTime_);
}

void DesktopWatch::Check() {
  if (!armed_) return;
  const uint64_t now = NowMicroseconds();
  if (now < nextCheck_) return;
  nextCheck_ = now + kCheckPeriodMicroseconds;
  if (Gone()) EndWithDesktop();
}

void DesktopWatch::Sleep(uint64_t microseconds) {
  if (!armed_) {
    SleepMicroseconds(microseconds);
    return;
  }
  if (microseconds == 0) return;
  const uint64_t deadline = NowMicroseconds() + microseconds;
  // Rereading the clock lets an interrupted wait go on for just the time left.
  for (uint64_t now = NowMicroseconds(); now < deadline; now = NowMicroseconds()) {
    if (pidfd_.valid()) {
      const uint64_t left = deadline - now;
      // With 2500000 left: 2 s and 500000000 ns.
      const timespec timeout = {static_cast<time_t>(left / 1000000),
                                static_cast<long>(left % 1000000 * 1000)};
      if (Ended(pidfd_.get(), &timeout)) EndWithDesktop();
    } else {
      SleepMicroseconds(std::min(deadline - now, kSliceMicroseconds));
      if (Gone()) EndWithDesktop();
    }
  }
  nextCheck_ = NowMicroseconds() + kCheckPeriodMicroseconds;
}

void DesktopWatch::EndWithDesktop() {
  std::fprintf(stderr, "%s: desktop '%s' (process %d) has ended; ending with it\n",
               program_.c_str(), instance_.c_str(), static_cast<int>(pid_));
  // Skips destructors and exit handlers, so ~Context does not touch the machine.
  _exit(1);
}

}  // namespace host

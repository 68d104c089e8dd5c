/*
 * Ends the process once the desktop's flock is gone. Arm records whom to watch, then Check and
 * Sleep ask DesktopRuns and go to EndWithDesktop when it says no. Until Arm has succeeded, Check
 * does nothing and Sleep is a plain sleep.
 */
#include "platform/host/desktop_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/host/context.h"
#include "platform/host/kernel.h"

namespace host {
namespace {

uint64_t NowMicroseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

// Whether the pidfd reports its process ended, waiting at most that long.
bool Ended(int pidfd, uint64_t microseconds) {
  pollfd ended = {pidfd, POLLIN, 0};
  // Split because tv_nsec must stay below a second: 1500000 gives 1 s and 500000000 ns.
  const timespec timeout = {static_cast<time_t>(microseconds / 1000000),
                            static_cast<long>(microseconds % 1000000 * 1000)};
  // A timeout (0) and an error or signal (-1) both count as not ended; Sleep's loop then works out
  // the time left afresh.
  return ppoll(&ended, 1, &timeout, nullptr) > 0;
}

}  // namespace

bool DesktopWatch::Arm(Context& context, const std::string& instance) {
  machine_ = context.machine.get();
  const int32_t named = machine_->header().desktopPid;
  pid_ = machine_->MappedBy(named) ? named : 0;
  // If this fails the guard holds no descriptor, and Sleep notices the end by its slices alone.
  if (pid_ > 0) pidfd_ = FileDescriptor(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  instance_ = instance;
  program_ = context.program.name;
  if (!machine_->DesktopRuns()) return false;
  armed_ = true;
  nextCheck_ = NowMicroseconds() + kCheckPeriodMicroseconds;
  return true;
}

void DesktopWatch::Check() {
  if (!armed_) return;
  const uint64_t now = NowMicroseconds();
  if (now < nextCheck_) return;
  nextCheck_ = now + kCheckPeriodMicroseconds;
  if (!machine_->DesktopRuns()) EndWithDesktop();
}

void DesktopWatch::Sleep(uint64_t microseconds) {
  if (!armed_) {
    SleepMicroseconds(microseconds);
    return;
  }
  if (microseconds == 0) return;
  const uint64_t deadline = NowMicroseconds() + microseconds;
  for (uint64_t now = NowMicroseconds(); now < deadline; now = NowMicroseconds()) {
    // A sleep of 250000 takes slices of about 100000, 100000 and 50000.
    const uint64_t slice = std::min(deadline - now, kSliceMicroseconds);
    if (!pidfd_.valid()) {
      SleepMicroseconds(slice);
    } else if (Ended(pidfd_.get(), slice) && machine_->DesktopRuns()) {
      // An ended process keeps its pidfd readable, so keeping it would make each later wait return
      // at once and this loop spin.
      pidfd_.Close();  // the process the header named was not the desktop
      pid_ = 0;
    }
    if (!machine_->DesktopRuns()) EndWithDesktop();
  }
  // The loop has just looked, so Check can wait a full period.
  nextCheck_ = NowMicroseconds() + kCheckPeriodMicroseconds;
}

void DesktopWatch::EndWithDesktop() {
  if (pid_ > 0) {
    std::fprintf(stderr, "%s: desktop '%s' (process %d) has ended; ending with it\n",
                 program_.c_str(), instance_.c_str(), static_cast<int>(pid_));
  } else {
    std::fprintf(stderr, "%s: desktop '%s' has ended; ending with it\n", program_.c_str(),
                 instance_.c_str());
  }
  // Skips exit handlers and static destructors, which could still touch the machine.
  _exit(1);
}

}  // namespace host

// Time on the host: the system time from the monotonic clock, and the sleeps of Delay and the
// timer device. Delay waits through a hook, which unit tests replace to record or skip it.
#include "platform/timer.h"

#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/host/context.h"
#include "platform/host/kernel.h"
#include "platform/host/service_hooks.h"

namespace host {

void SleepMicroseconds(uint64_t microseconds) {
  if (microseconds == 0) return;
  timespec deadline = {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const uint64_t nanoseconds = uint64_t(deadline.tv_nsec) + (microseconds % 1000000) * 1000;
  deadline.tv_sec += static_cast<time_t>(microseconds / 1000000 + nanoseconds / 1000000000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  // An absolute deadline: a signal that interrupts the sleep neither shortens nor lengthens it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void SleepTicks(int32_t ticks) {
  if (ticks <= 0) return;
  SleepMicroseconds(uint64_t(ticks) * 1000000 / TICKS_PER_SECOND);
}

}  // namespace host

void GetSysTime(TimeVal* time) {
  if (time == nullptr) return;
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  time->Seconds = static_cast<uint32_t>(now.tv_sec);
  time->Microseconds = static_cast<uint32_t>(now.tv_nsec / 1000);
}

void Delay(int32_t ticks) {
  host::hooks::Delay(host::CurrentContext(), ticks);
}

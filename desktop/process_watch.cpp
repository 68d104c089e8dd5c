#include "desktop/process_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/exchange.h"
#include "platform/host/process.h"

namespace desktop {

bool ProcessWatch::AnyEnded(host::MachineHeader& header) {
  for (Watched& watched : watched_) watched.named = false;
  bool ended = false;
  {
    host::RegistryGuard guard(header);
    for (const host::ProcessSlot& slot : header.processes) {
      if (slot.pid != 0) ended = Ended(slot.pid, slot.startTime) || ended;
    }
    for (const host::BrokerSlot& broker : header.brokers) {
      if (broker.used != 0) ended = Ended(broker.ownerPid, 0) || ended;
    }
    for (const host::RequesterSlot& requester : header.requesters) {
      if (requester.state != host::RequesterState::Free) {
        ended = Ended(requester.ownerPid, 0) || ended;
      }
    }
  }
  std::erase_if(watched_, [](const Watched& watched) { return !watched.named; });
  return ended;
}

bool ProcessWatch::Ended(int32_t pid, uint64_t startTime) {
  const auto found = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& watched) {
    return watched.pid == pid && watched.startTime == startTime;
  });
  if (found != watched_.end()) {
    found->named = true;
    pollfd end{found->pidfd.get(), POLLIN, 0};
    return poll(&end, 1, 0) > 0;
  }
  if (!host::ProcessAlive(pid, startTime)) return true;
  host::FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) return false;  // looked up in /proc again next time
  // The pidfd is of whichever process has the pid now: the one looked up, while it still runs.
  if (!host::ProcessAlive(pid, startTime)) return true;
  watched_.push_back({pid, startTime, std::move(pidfd), true});
  return false;
}

}  // namespace desktop

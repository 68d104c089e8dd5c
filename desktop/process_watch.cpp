#include "desktop/process_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/exchange.h"
#include "platform/host/process.h"

namespace desktop {

bool ProcessWatch::AnyEnded(host::Machine& machine) {
  std::vector<host::NamedProcess> named;
  std::string error;
  // A table that cannot be read now is read again at the next look.
  if (!host::ProcessesInTables(machine.header(), &named, &error)) return false;
  for (Watched& watched : watched_) watched.named = false;
  bool ended = false;
  for (const host::NamedProcess& process : named) {
    ended = Ended(machine, process) || ended;
  }
  std::erase_if(watched_, [](const Watched& watched) { return !watched.named; });
  return ended;
}

bool ProcessWatch::Ended(const host::Machine& machine, const host::NamedProcess& process) {
  const int32_t pid = process.pid;
  const uint64_t startTime = process.startTime;
  const auto found = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& watched) {
    return watched.pid == pid && watched.startTime == startTime &&
           watched.attached == process.attached;
  });
  if (found != watched_.end()) {
    found->named = true;
    pollfd end{found->pidfd.get(), POLLIN, 0};
    return poll(&end, 1, 0) > 0;
  }
  // A process slot stands for a process only while it has the segment mapped: a slot naming
  // any other process counts as ended, and is given back.
  const auto gone = [&] {
    return process.attached ? !host::ProcessOfMachine(machine, pid, startTime)
                            : !host::ProcessAlive(pid, startTime);
  };
  if (gone()) return true;
  host::FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) return false;  // looked up in /proc again next time
  // The pidfd is of whichever process has the pid now: the one looked up, while it still runs.
  if (gone()) return true;
  watched_.push_back({pid, startTime, process.attached, std::move(pidfd), true});
  return false;
}

}  // namespace desktop

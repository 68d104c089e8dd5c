// Whether a process that the machine's tables name has ended, cheaply enough to ask every tenth
// of a second: each process is looked up in /proc once, when it is first named, and from then on
// watched through a pidfd, which the kernel makes readable when that very process ends (a later
// one given the same pid cannot pass for it). Without pidfds every look reads /proc.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/guards.h"
#include "platform/host/machine.h"

namespace desktop {

class ProcessWatch {
 public:
  // True when a process of the header's process, broker or requester tables has ended: what it
  // held is then to be given back (host::ReclaimDeadProcesses).
  bool AnyEnded(host::MachineHeader& header);

 private:
  struct Watched {
    int32_t pid;
    uint64_t startTime;  // 0 where a table keeps none
    host::FileDescriptor pidfd;
    bool named;  // in the tables at the last look
  };

  bool Ended(int32_t pid, uint64_t startTime);

  std::vector<Watched> watched_;
};

}  // namespace desktop

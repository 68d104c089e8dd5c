// Whether a process that the machine's tables name has ended, cheaply enough to ask every tenth
// of a second: each process is looked up in /proc once, when it is first named, and from then on
// watched through a pidfd, which the kernel makes readable when that very process ends (a later
// one given the same pid cannot pass for it). Without pidfds every look reads /proc.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/guards.h"
#include "platform/host/machine.h"
#include "platform/host/process.h"

namespace desktop {

class ProcessWatch {
 public:
  // True when a process of the machine's process, broker or requester tables has ended (for a
  // process slot: is no longer the machine's, host::ProcessOfMachine): what it held is then to
  // be given back (host::ReclaimDeadProcesses). False while the tables cannot be read.
  bool AnyEnded(host::Machine& machine);

 private:
  struct Watched {
    int32_t pid;
    uint64_t startTime;  // 0 where a table keeps none
    bool attached;       // named by the process table
    host::FileDescriptor pidfd;
    bool named;  // in the tables at the last look
  };

  bool Ended(const host::Machine& machine, const host::NamedProcess& process);

  std::vector<Watched> watched_;
};

}  // namespace desktop

// The machine's process table: this process's slot, where the pen shares it holds are counted,
// and which slots stand for processes of this desktop. What the system itself tells of a
// process is in system_process.h; the program's path is in the context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/system_process.h"

namespace host {

struct Context;
class DesktopWatch;

// Claims (or finds) this process's slot in the process table of the context's machine, named
// after the program; null when the table is full. Call with the registry lock held.
ProcessSlot* CurrentProcessSlot(Context& context);
// Frees this process's slot; the shares it still holds are given back first. Takes the
// registry lock: with the program's desktop watch, waiting as long as the desktop runs.
void UnregisterProcess(MachineHeader& header, DesktopWatch* watch = nullptr);
// Drops the pen shares a process's slot holds from the colour map. Call with the registry lock
// held.
void GiveBackPenShares(MachineHeader& header, ProcessSlot& process);

// Whether the process of a slot is one of this machine's: that pid, with that start time, is
// alive and has the machine's segment mapped (a private machine has no segment: alive is all).
bool ProcessOfMachine(const Machine& machine, int32_t pid, uint64_t startTime);

// An attached process, as copied out of the table.
struct AttachedProcess {
  int32_t pid = 0;
  uint64_t startTime = 0;
  std::string name;
};
// The occupied slots of the process table, copied under the registry lock; false, with *error
// naming the lock's holder, when the lock could not be had in time.
bool AttachedProcesses(MachineHeader& header, std::vector<AttachedProcess>* processes,
                       std::string* error);

// "process 1234 (frissel)": the process named from the process table, or as the system names
// it when the table cannot be read in time; "another process" for pid 0.
std::string ProcessName(MachineHeader& header, int32_t pid);

// A process that a table names: a process slot's (attached), or a broker's or requester's owner.
struct NamedProcess {
  int32_t pid = 0;
  uint64_t startTime = 0;  // 0 where the table keeps none
  bool attached = false;
};
// Every process the process, broker and requester tables name, copied under the registry lock;
// false, with *error naming the lock's holder, when it could not be had in time.
bool ProcessesInTables(MachineHeader& header, std::vector<NamedProcess>* named, std::string* error);

}  // namespace host

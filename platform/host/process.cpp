// The machine's process table: this process's slot in it, which counts the pen shares it holds
// so they can be given back.
#include "platform/host/process.h"

#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/host/context.h"
#include "platform/host/system_process.h"

namespace host {

// The whole table is searched for this pid before a free slot is claimed, since the process's own
// slot may lie behind a free one: with pids 0, 12 and ours, the third slot is returned and the
// first stays free.
ProcessSlot* CurrentProcessSlot(Context& context) {
  MachineHeader& header = context.machine->header();
  const int32_t pid = static_cast<int32_t>(getpid());
  ProcessSlot* free = nullptr;
  for (ProcessSlot& slot : header.processes) {
    if (slot.pid == pid) return &slot;
    if (slot.pid == 0 && free == nullptr) free = &slot;
  }
  if (free == nullptr) return nullptr;
  *free = ProcessSlot{};
  free->pid = pid;
  free->startTime = ProcessStartTime(pid);  // read once: a slot is claimed once
  // The slot was just reset, so copying at most kNameLength - 1 characters leaves a zero at the
  // end of even a cut name.
  std::strncpy(free->name, context.program.name.c_str(), kNameLength - 1);
  return free;
}

void UnregisterProcess(MachineHeader& header, DesktopWatch* watch) {
  const int32_t pid = static_cast<int32_t>(getpid());
  // Optional, because watch decides how the guard is constructed while the lock has to last until
  // the function returns.
  std::optional<RegistryGuard> guard;
  if (watch != nullptr) {
    guard.emplace(header, *watch);
  } else {
    guard.emplace(header);
  }
  if (!guard->held()) return;  // the desktop gives the shares back once this process has ended
  for (ProcessSlot& slot : header.processes) {
    if (slot.pid != pid) continue;
    // Must come before the reset, which wipes the counts this reads.
    GiveBackPenShares(header, slot);
    slot = ProcessSlot{};
  }
}

void GiveBackPenShares(MachineHeader& header, ProcessSlot& process) {
  for (int pen = 0; pen < kPenCount; ++pen) {
    const uint16_t shares = process.penShares[pen];
    if (shares == 0) continue;
    PenEntry& entry = header.pens[pen];
    // Clamped at 0, as the subtraction could otherwise go below it: 3 shares against a count of 2
    // give 0, 2 against 5 leave 3.
    entry.shareCount = shares >= entry.shareCount ? 0 : entry.shareCount - shares;
    // Only a Shared pen becomes Free with its last share; one of another kind keeps its kind.
    if (entry.kind == PenKind::Shared && entry.shareCount == 0) entry.kind = PenKind::Free;
    // Zeroed so that a second call for this slot takes nothing off again.
    process.penShares[pen] = 0;
  }
}

bool ProcessOfMachine(const Machine& machine, int32_t pid, uint64_t startTime) {
  return ProcessAlive(pid, startTime) && machine.MappedBy(pid);
}

bool AttachedProcesses(MachineHeader& header, std::vector<AttachedProcess>* processes,
                       std::string* error) {
  // Cleared before the lock is tried, so a failure leaves an empty list and no stale entries.
  processes->clear();
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  for (const ProcessSlot& slot : header.processes) {
    if (slot.pid != 0) processes->push_back({slot.pid, slot.startTime, FieldText(slot.name)});
  }
  return true;
}

std::string ProcessName(MachineHeader& header, int32_t pid) {
  if (pid == 0) return "another process";
  std::vector<AttachedProcess> processes;
  std::string error;
  if (!AttachedProcesses(header, &processes, &error)) return ProcessLabel(pid);
  std::string name;
  for (const AttachedProcess& process : processes) {
    if (process.pid == pid) name = process.name;
  }
  // A pid without a slot, or with an empty name, gives just "process 1234".
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// Entries are not merged: an attached process that owns two brokers is listed three times, once
// with its start time.
bool ProcessesInTables(MachineHeader& header, std::vector<NamedProcess>* named,
                       std::string* error) {
  named->clear();
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  for (const ProcessSlot& slot : header.processes) {
    if (slot.pid != 0) named->push_back({slot.pid, slot.startTime, true});
  }
  for (const BrokerSlot& broker : header.brokers) {
    if (broker.used != 0) named->push_back({broker.ownerPid, 0, false});
  }
  for (const RequesterSlot& requester : header.requesters) {
    // An answered requester counts too, until its slot is freed.
    if (requester.state != RequesterState::Free) named->push_back({requester.ownerPid, 0, false});
  }
  return true;
}

}  // namespace host

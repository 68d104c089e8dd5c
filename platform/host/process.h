// This process as the machine knows it: its program path (task name and PROGDIR:) and its slot
// in the machine's process table, where the pen shares it holds are counted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

namespace host {

// The program's executable path. The start-up code sets it from /proc/self/exe; tests set it.
void SetProgramPath(const std::string& executablePath);
// The executable's base name (the task's node name) and its folder (what PROGDIR: stands for).
const std::string& ProgramName();
const std::string& ProgramDirectory();

// Claims (or finds) this process's slot in the machine's process table; null when it is full.
// Call with the registry lock held.
ProcessSlot* CurrentProcessSlot(MachineHeader& header);
// Frees this process's slot; the shares it still holds are given back first. Takes the
// registry lock.
void UnregisterProcess(MachineHeader& header);
// Drops the pen shares a process's slot holds from the colour map. Call with the registry lock
// held.
void GiveBackPenShares(MachineHeader& header, ProcessSlot& process);

// The process's start time (clock ticks since boot, from /proc), which tells it from a later
// process given the same pid; 0 when there is no such process.
uint64_t ProcessStartTime(int32_t pid);
// Whether the process exists and has not ended (a zombie, or a process being reaped, has ended).
// With a start time other than 0, also whether it is still the process that started then.
bool ProcessAlive(int32_t pid, uint64_t startTime = 0);
// Whether the desktop that made the machine still runs.
bool DesktopAlive(const MachineHeader& header);

}  // namespace host

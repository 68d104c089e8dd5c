// This process as the machine knows it: its program path (task name and PROGDIR:, kept in the
// context) and its slot in the machine's process table, where the pen shares it holds are
// counted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

namespace host {

struct Context;

// The program's executable path, with the name and folder taken from it (ProgramIdentity in
// context.h). The start-up code sets it from /proc/self/exe; tests set it.
void SetProgramPath(Context& context, const std::string& executablePath);
// The executable a process runs, as the kernel resolved it (/proc/PID/exe); empty when it
// cannot be read.
std::string ProcessExecutable(int32_t pid);
// This process's own executable; fallback when it cannot be read.
std::string OwnExecutablePath(const std::string& fallback);

// Claims (or finds) this process's slot in the process table of the context's machine, named
// after the program; null when the table is full. Call with the registry lock held.
ProcessSlot* CurrentProcessSlot(Context& context);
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

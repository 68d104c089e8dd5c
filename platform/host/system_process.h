// What the operating system tells of a process, by pid: whether it still runs, when it started,
// what it executes and what it has mapped. Nothing here reads or writes a machine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace host {

// The process's start time (clock ticks since boot, from /proc), which tells it from a later
// process given the same pid; 0 when there is no such process.
uint64_t ProcessStartTime(int32_t pid);
// Whether the process exists and has not ended (a zombie, or a process being reaped, has ended).
// With a start time other than 0, also whether it is still the process that started then.
bool ProcessAlive(int32_t pid, uint64_t startTime = 0);
// The executable a process runs, as the kernel resolved it (/proc/PID/exe); empty when it
// cannot be read.
std::string ProcessExecutable(int32_t pid);
// This process's own executable; fallback when it cannot be read.
std::string OwnExecutablePath(const std::string& fallback);
// The process's command name as the kernel keeps it (/proc/PID/comm); empty when unknown.
std::string ProcessCommandName(int32_t pid);
// Whether the process has the file of that device and inode mapped (/proc/PID/maps).
bool ProcessMapsFile(int32_t pid, dev_t device, ino_t inode);

}  // namespace host

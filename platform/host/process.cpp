// This process's identity (program path, task name, PROGDIR:) and its slot in the machine's
// process table, which counts the pen shares it holds so they can be given back.
#include "platform/host/process.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/context.h"

namespace host {
namespace {

// What /proc/PID/stat tells of a process: its state letter and its start time in clock ticks
// since boot. False when there is no such process (or no /proc to ask).
bool ReadStat(int32_t pid, char* state, uint64_t* startTime) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  char buffer[1024];
  size_t length = 0;
  {
    const FileStream file(std::fopen(path, "r"));
    if (file == nullptr) return false;
    length = std::fread(buffer, 1, sizeof(buffer) - 1, file.get());
  }
  buffer[length] = '\0';
  // The fields follow the command name, which is in parentheses and may itself hold ')': the
  // state is the third field, the start time the twenty-second.
  const char* field = std::strrchr(buffer, ')');
  if (field == nullptr || field[1] != ' ') return false;
  *state = field[2];
  field += 2;
  for (int skip = 3; skip < 22 && field != nullptr; ++skip) {
    field = std::strchr(field, ' ');
    if (field != nullptr) ++field;
  }
  *startTime = field != nullptr ? std::strtoull(field, nullptr, 10) : 0;
  return true;
}

// The folder a program lies in: "." for a bare name, "/" for one in the root.
std::string DirectoryOf(const std::string& path, size_t lastSlash) {
  if (lastSlash == std::string::npos) return ".";
  if (lastSlash == 0) return "/";
  return path.substr(0, lastSlash);
}

}  // namespace

void SetProgramPath(Context& context, const std::string& executablePath) {
  const size_t slash = executablePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  context.program = ProgramIdentity{executablePath, executablePath.substr(nameStart),
                                    DirectoryOf(executablePath, slash)};
}

std::string ProcessExecutable(int32_t pid) {
  char path[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string OwnExecutablePath(const std::string& fallback) {
  std::string path = ProcessExecutable(static_cast<int32_t>(getpid()));
  return path.empty() ? fallback : path;
}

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
  std::strncpy(free->name, context.program.name.c_str(), kNameLength - 1);
  return free;
}

void UnregisterProcess(MachineHeader& header) {
  const int32_t pid = static_cast<int32_t>(getpid());
  RegistryGuard guard(header);
  for (ProcessSlot& slot : header.processes) {
    if (slot.pid != pid) continue;
    GiveBackPenShares(header, slot);
    slot = ProcessSlot{};
  }
}

void GiveBackPenShares(MachineHeader& header, ProcessSlot& process) {
  for (int pen = 0; pen < kPenCount; ++pen) {
    const uint16_t shares = process.penShares[pen];
    if (shares == 0) continue;
    PenEntry& entry = header.pens[pen];
    entry.shareCount = shares >= entry.shareCount ? 0 : entry.shareCount - shares;
    if (entry.kind == PenKind::Shared && entry.shareCount == 0) entry.kind = PenKind::Free;
    process.penShares[pen] = 0;
  }
}

uint64_t ProcessStartTime(int32_t pid) {
  char state = 0;
  uint64_t startTime = 0;
  return pid > 0 && ReadStat(pid, &state, &startTime) ? startTime : 0;
}

bool ProcessAlive(int32_t pid, uint64_t startTime) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  char state = 0;
  uint64_t actual = 0;
  if (!ReadStat(pid, &state, &actual)) return true;  // no /proc: kill's word is all there is
  const bool ended = state == 'Z' || state == 'X';
  return !ended && (startTime == 0 || actual == startTime);
}

bool DesktopAlive(const MachineHeader& header) {
  return ProcessAlive(header.desktopPid, header.desktopStartTime);
}

}  // namespace host

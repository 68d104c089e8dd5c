// This process's identity (program path, task name, PROGDIR:) and its slot in the machine's
// process table, which counts the pen shares it holds so they can be given back.
#include "platform/host/process.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

struct ProgramIdentity {
  std::string path;
  std::string name;
  std::string directory;
};

ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

// A process that exists may still have ended: an unreaped child keeps its pid as a zombie.
bool HasEnded(int32_t pid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char buffer[512];
  const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
  std::fclose(file);
  buffer[length] = '\0';
  // The state follows the command name, which is in parentheses and may itself hold ')'.
  const char* close = std::strrchr(buffer, ')');
  return close != nullptr && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// The folder a program lies in: "." for a bare name, "/" for one in the root.
std::string DirectoryOf(const std::string& path, size_t lastSlash) {
  if (lastSlash == std::string::npos) return ".";
  if (lastSlash == 0) return "/";
  return path.substr(0, lastSlash);
}

}  // namespace

void SetProgramPath(const std::string& executablePath) {
  const size_t slash = executablePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  Identity() = ProgramIdentity{executablePath, executablePath.substr(nameStart),
                               DirectoryOf(executablePath, slash)};
}

const std::string& ProgramName() {
  return Identity().name;
}
const std::string& ProgramDirectory() {
  return Identity().directory;
}

ProcessSlot* CurrentProcessSlot(MachineHeader& header) {
  const int32_t pid = static_cast<int32_t>(getpid());
  ProcessSlot* free = nullptr;
  for (ProcessSlot& slot : header.processes) {
    if (slot.pid == pid) return &slot;
    if (slot.pid == 0 && free == nullptr) free = &slot;
  }
  if (free == nullptr) return nullptr;
  *free = ProcessSlot{};
  free->pid = pid;
  std::strncpy(free->name, ProgramName().c_str(), kNameLength - 1);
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

bool ProcessAlive(int32_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  return !HasEnded(pid);
}

}  // namespace host

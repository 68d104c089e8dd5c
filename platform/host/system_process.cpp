// Reading /proc for what the system knows of a process.
#include "platform/host/system_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/guards.h"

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

std::string ProcPath(int32_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

}  // namespace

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

std::string ProcessExecutable(int32_t pid) {
  if (pid <= 0) return std::string();
  char path[4096];
  const ssize_t length = readlink(ProcPath(pid, "exe").c_str(), path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string OwnExecutablePath(const std::string& fallback) {
  std::string path = ProcessExecutable(static_cast<int32_t>(getpid()));
  return path.empty() ? fallback : path;
}

std::string ProcessCommandName(int32_t pid) {
  if (pid <= 0) return std::string();
  char name[64] = {};
  {
    const FileStream file(std::fopen(ProcPath(pid, "comm").c_str(), "r"));
    if (file == nullptr || std::fgets(name, sizeof(name), file.get()) == nullptr) return {};
  }
  name[std::strcspn(name, "\n")] = '\0';
  return name;
}

bool ProcessMapsFile(int32_t pid, dev_t device, ino_t inode) {
  if (pid <= 0) return false;
  const FileStream maps(std::fopen(ProcPath(pid, "maps").c_str(), "r"));
  if (maps == nullptr) return false;
  // start-end perms offset major:minor inode path
  char line[4096];
  while (std::fgets(line, sizeof(line), maps.get()) != nullptr) {
    unsigned major = 0, minor = 0;
    uintmax_t number = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %ju", &major, &minor, &number) == 3 &&
        number == static_cast<uintmax_t>(inode) && major == major(device) &&
        minor == minor(device)) {
      return true;
    }
  }
  return false;
}

}  // namespace host

// The SIGBUS handler of segments cut short. It runs in the faulting thread with the fault's
// address, so it uses only what a signal handler may: the watched table (plain words published
// with atomics), fstat, mmap, write and _exit.
#include "platform/host/segment_cut.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace host {
namespace {

struct WatchedSegment {
  std::atomic<uintptr_t> base{0};  // 0: a free slot; set last, once the rest is filled in
  size_t size = 0;
  int fd = -1;
  bool owner = false;
  char line[256] = {};
  size_t lineLength = 0;
};

WatchedSegment watched[kWatchedSegments];
struct sigaction previousAction;
uintptr_t pageSize = 4096;

// Maps zero pages over what the file lost, from the page that holds its new end (or, when the
// file is not shorter there, from the faulting page) to the end of the mapping.
bool ReplaceLostPages(const WatchedSegment& segment, uintptr_t base, uintptr_t address) {
  struct stat status {};
  const size_t kept = fstat(segment.fd, &status) == 0 && status.st_size > 0
                          ? static_cast<size_t>(status.st_size)
                          : 0;
  uintptr_t from = base + (kept + pageSize - 1) / pageSize * pageSize;
  if (from > address) from = address / pageSize * pageSize;
  void* zeros = mmap(reinterpret_cast<void*>(from), base + segment.size - from,
                     PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return zeros != MAP_FAILED;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const WatchedSegment& segment : watched) {
    const uintptr_t base = segment.base.load(std::memory_order_acquire);
    if (base == 0 || address < base || address - base >= segment.size) continue;
    if (segment.owner && ReplaceLostPages(segment, base, address)) return;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, segment.line, segment.lineLength);
    _exit(1);
  }
  // Not a segment's: as before this handler.
  if (previousAction.sa_flags & SA_SIGINFO) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  sigaction(SIGBUS, &previousAction, nullptr);
  if (info->si_code <= 0) raise(SIGBUS);  // sent, not a fault: it would not come again
}

void InstallHandler() {
  pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previousAction);
}

std::mutex watchedChanges;  // between threads of one process; the handler only reads

}  // namespace

bool WatchSegmentCut(void* base, size_t size, int fd, bool owner, const std::string& line) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  const std::lock_guard<std::mutex> lock(watchedChanges);
  for (WatchedSegment& segment : watched) {
    if (segment.base.load() != 0) continue;
    segment.size = size;
    segment.fd = fd;
    segment.owner = owner;
    segment.lineLength = std::min(line.size(), sizeof(segment.line));
    std::memcpy(segment.line, line.data(), segment.lineLength);
    segment.base.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
    return true;
  }
  return false;
}

void ForgetSegmentCut(void* base) {
  const std::lock_guard<std::mutex> lock(watchedChanges);
  for (WatchedSegment& segment : watched) {
    if (segment.base.load() == reinterpret_cast<uintptr_t>(base)) segment.base.store(0);
  }
}

}  // namespace host

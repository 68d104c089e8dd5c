// Creating and attaching the machine segment.
#include "platform/host/machine.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/host/process.h"

namespace host {
namespace {

// Where the parts of a segment lie: the header, the live and the reference bitmap, and the live
// bitmap's change marks, each starting on a cache line.
struct SegmentLayout {
  uint64_t liveOffset;
  uint64_t referenceOffset;
  uint64_t changeMarksOffset;
  size_t size;
};

SegmentLayout LayoutOf(const ScreenConfig& config) {
  const auto line = [](size_t bytes) { return (bytes + 63) / 64 * 64; };
  const size_t pixels = static_cast<size_t>(config.width) * static_cast<size_t>(config.height);
  const size_t headerSize = line(sizeof(MachineHeader));
  const size_t bitmapSize = line(pixels);
  const size_t marksSize = line(ChangeMarkCount(pixels));
  return {headerSize, headerSize + bitmapSize, headerSize + 2 * bitmapSize,
          headerSize + 2 * bitmapSize + marksSize};
}

void InitRobustMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  // A second lock by the holder is a fault in the caller: report it instead of hanging.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// The desktop's own colours after the backdrop: text, highlight, fill, and four for icons and
// frames.
constexpr uint16_t kDesktopColours[] = {0x000, 0xFFF, 0x68B, 0x777, 0xCCC, 0xB97, 0xFBA};

void InitPalette(MachineHeader* header, uint16_t backdrop) {
  const int entries = 1 << header->depth;
  header->pens[0] = {static_cast<uint16_t>(backdrop & 0xFFF), PenKind::Desktop, 0};
  for (int pen = 1; pen < entries && pen < kPenCount; ++pen) {
    if (pen - 1 < static_cast<int>(std::size(kDesktopColours))) {
      header->pens[pen] = {kDesktopColours[pen - 1], PenKind::Desktop, 0};
    }
  }
}

// Lays out a fresh header in zeroed memory of the given size.
void InitHeader(void* memory, size_t size, const ScreenConfig& config) {
  const SegmentLayout layout = LayoutOf(config);
  auto* header = new (memory) MachineHeader();
  header->totalSize = size;
  header->desktopPid = static_cast<int32_t>(getpid());
  header->desktopStartTime = ProcessStartTime(header->desktopPid);
  header->width = config.width;
  header->height = config.height;
  header->depth = config.depth;
  header->barHeight = config.barHeight;
  header->noSharedPens = config.sharedPens ? 0 : 1;
  header->mirrorsDisplay = config.mirrorsDisplay ? 1 : 0;
  header->liveOffset = layout.liveOffset;
  header->referenceOffset = layout.referenceOffset;
  header->changeMarksOffset = layout.changeMarksOffset;
  InitPalette(header, config.backdrop);
  InitRobustMutex(&header->layerLock);
  InitRobustMutex(&header->registryLock);
  header->layoutVersion = kLayoutVersion;
  header->magic = kMachineMagic;  // last: an attacher that sees it sees the rest
}

}  // namespace

std::string Machine::SegmentName(const std::string& instance) {
  return "/workbench-" + instance;
}

uint16_t DesktopPenColour(int pen) {
  const int index = pen - 1;
  return index >= 0 && index < static_cast<int>(std::size(kDesktopColours)) ? kDesktopColours[index]
                                                                            : 0;
}

std::string InstanceName() {
  const char* name = std::getenv("WORKBENCH");
  return (name != nullptr && name[0] != '\0') ? name : "default";
}

Machine::Machine(MachineHeader* header, size_t size, std::string name, bool owner)
    : header_(header), size_(size), name_(std::move(name)), owner_(owner) {}

Machine::~Machine() {
  if (owner_) {
    pthread_mutex_destroy(&header_->layerLock);
    pthread_mutex_destroy(&header_->registryLock);
  }
  munmap(header_, size_);
  if (owner_ && !name_.empty()) shm_unlink(SegmentName(name_).c_str());
}

std::unique_ptr<Machine> Machine::Create(const std::string& name, const ScreenConfig& config,
                                         std::string* error) {
  const size_t size = LayoutOf(config).size;
  const std::string segment = SegmentName(name);
  const FileDescriptor fd(shm_open(segment.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  if (!fd.valid()) {
    *error = errno == EEXIST ? "a desktop named '" + name + "' is already running"
                             : "cannot create desktop '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  // The name is ours from here: a failure below removes it again.
  ScopeExit removeName([&segment] { shm_unlink(segment.c_str()); });
  if (ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    *error = "cannot size desktop '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) {
    *error = "cannot map desktop '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  InitHeader(memory, size, config);
  removeName.Cancel();
  return std::unique_ptr<Machine>(
      new Machine(static_cast<MachineHeader*>(memory), size, name, true));
}

std::unique_ptr<Machine> Machine::Attach(const std::string& name, std::string* error) {
  const std::string segment = SegmentName(name);
  const FileDescriptor fd(shm_open(segment.c_str(), O_RDWR, 0));
  if (!fd.valid()) {
    *error = "no desktop named '" + name + "' is running";
    return nullptr;
  }
  struct stat info = {};
  if (fstat(fd.get(), &info) != 0 || static_cast<size_t>(info.st_size) < sizeof(MachineHeader)) {
    *error = "desktop '" + name + "' is not ready";
    return nullptr;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) {
    *error = "cannot map desktop '" + name + "': " + std::strerror(errno);
    return nullptr;
  }
  ScopeExit unmap([memory, size] { munmap(memory, size); });
  auto* header = static_cast<MachineHeader*>(memory);
  if (header->magic != kMachineMagic || header->layoutVersion != kLayoutVersion ||
      header->totalSize != size) {
    *error = "desktop '" + name + "' is not ready or of another version";
    return nullptr;
  }
  unmap.Cancel();
  return std::unique_ptr<Machine>(new Machine(header, size, name, false));
}

std::unique_ptr<Machine> Machine::CreatePrivate(const ScreenConfig& config) {
  const size_t size = LayoutOf(config).size;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  InitHeader(memory, size, config);
  return std::unique_ptr<Machine>(
      new Machine(static_cast<MachineHeader*>(memory), size, std::string(), true));
}

void Machine::MarkChangedSpan(size_t offset, size_t length) {
  if (length == 0) return;
  const size_t last = offset + length - 1;
  for (size_t at = offset; at < last; at += kChangeMarkPixels) MarkChanged(changeMarks(), at);
  MarkChanged(changeMarks(), last);
}

timespec LayerLockGuard::DeadlineAfter(std::chrono::milliseconds bound) {
  timespec deadline = {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const int64_t nanoseconds = int64_t{deadline.tv_nsec} + bound.count() % 1000 * 1000000;
  deadline.tv_sec += static_cast<time_t>(bound.count() / 1000 + nanoseconds / 1000000000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return deadline;
}

LayerLockGuard::LayerLockGuard(MachineHeader& header, std::optional<timespec> deadline)
    : RobustLockGuard(header.layerLock, &header.counters.layerTakeovers,
                      deadline ? &*deadline : nullptr),
      header_(header) {
  if (held()) NoteLayerHolder(header_);
}

LayerLockGuard::~LayerLockGuard() {
  if (held()) ForgetLayerHolder(header_);
}

namespace {

// The process's id, asked of the system once per process (and again in a forked child): getpid
// is a system call, and Velmora takes the layer-info lock for every star of every frame.
std::atomic<int32_t> ownPid{0};

int32_t OwnPid() {
  int32_t pid = ownPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const bool forgottenInChildren =
        pthread_atfork(nullptr, nullptr, [] { ownPid.store(0, std::memory_order_relaxed); }) == 0;
    pid = static_cast<int32_t>(getpid());
    if (forgottenInChildren) ownPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace

void NoteLayerHolder(MachineHeader& header) {
  header.layerHolder.store(OwnPid());
}

void ForgetLayerHolder(MachineHeader& header) {
  int32_t self = OwnPid();
  header.layerHolder.compare_exchange_strong(self, 0);
}

}  // namespace host

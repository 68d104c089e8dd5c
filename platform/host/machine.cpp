// Creating and attaching the machine segment.
#include "platform/host/machine.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>

#include "platform/host/desktop_watch.h"
#include "platform/host/segment_cut.h"
#include "platform/host/system_process.h"

namespace host {
namespace {

size_t CacheLines(size_t bytes) {
  return (bytes + 63) / 64 * 64;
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
void InitHeader(void* memory, const MachineGeometry& layout, const ScreenConfig& config) {
  auto* header = new (memory) MachineHeader();
  header->totalSize = layout.size;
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

// Whether the open segment is still the one its name stands for (another `run` may have
// removed the name in between).
bool StillNamed(const std::string& segment, int fd) {
  const FileDescriptor named(shm_open(segment.c_str(), O_RDONLY, 0));
  struct stat ours = {}, theirs = {};
  return named.valid() && fstat(fd, &ours) == 0 && fstat(named.get(), &theirs) == 0 &&
         ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

// Takes the segment's exclusive flock, which only a desktop keeps: a tool's or a program's look
// (a shared lock, while it asks whether the desktop runs) is over in a moment, so a refusal is
// tried again a few times before it counts.
bool LockExclusive(int fd) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Gives the new segment its whole size in memory now: on a /dev/shm too small for it the
// desktop fails here in one line, where a segment merely sized would fault (SIGBUS) at the
// first write past what there is room for, in whichever process made it.
bool Reserve(int fd, size_t size, const std::string& name, std::string* error) {
  int result = EINTR;
  while (result == EINTR) result = posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (result == 0) return true;
  char megabytes[32];
  std::snprintf(megabytes, sizeof(megabytes), "%.1f MiB", static_cast<double>(size) / (1 << 20));
  *error = "cannot make room for desktop '" + name + "' (" + megabytes +
           " of shared memory in /dev/shm): " + std::strerror(result);
  return false;
}

// The segment must be the user's own, and no one else may write it: a segment that others
// could write is as good as theirs.
bool Trusted(int fd, const std::string& name, std::string* error) {
  struct stat info = {};
  if (fstat(fd, &info) != 0) {
    *error = "cannot look at desktop '" + name + "': " + std::strerror(errno);
    return false;
  }
  if (info.st_uid != geteuid()) {
    *error = "permission denied: desktop '" + name + "' belongs to another user (uid " +
             std::to_string(info.st_uid) + ")";
    return false;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%03o", static_cast<unsigned>(info.st_mode & 0777));
    *error =
        "desktop '" + name + "' may be written by other users (mode " + mode + "); not using it";
    return false;
  }
  return true;
}

// Why a segment of the name cannot be opened.
std::string OpenError(const std::string& name) {
  if (errno == ENOENT) return "no desktop named '" + name + "' is running";
  if (errno == EACCES) {
    return "permission denied: desktop '" + name + "' belongs to another user";
  }
  return "cannot open desktop '" + name + "': " + std::strerror(errno);
}

}  // namespace

MachineGeometry GeometryOf(int width, int height, int depth) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t headerSize = CacheLines(sizeof(MachineHeader));
  const size_t bitmapSize = CacheLines(pixels);
  const size_t marksSize = CacheLines(ChangeMarkCount(pixels));
  return {width,
          height,
          depth,
          headerSize,
          headerSize + bitmapSize,
          headerSize + 2 * bitmapSize,
          headerSize + 2 * bitmapSize + marksSize};
}

bool CheckedGeometry(const MachineHeader& header, size_t size, MachineGeometry* geometry,
                     std::string* error) {
  const int width = header.width;
  const int height = header.height;
  const int depth = header.depth;
  if (width <= 0 || height <= 0 || depth < 1 || depth > 8) {
    *error = "a screen of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
             std::to_string(depth) + " bit-planes";
    return false;
  }
  const MachineGeometry layout = GeometryOf(width, height, depth);
  if (layout.size != size || header.totalSize != size || header.liveOffset != layout.liveOffset ||
      header.referenceOffset != layout.referenceOffset ||
      header.changeMarksOffset != layout.changeMarksOffset) {
    *error = "bitmaps that do not fit its " + std::to_string(size) + " bytes";
    return false;
  }
  *geometry = layout;
  return true;
}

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

Machine::Machine(MachineHeader* header, const MachineGeometry& geometry, std::string name,
                 bool owner, FileDescriptor fd)
    : header_(header),
      geometry_(geometry),
      name_(std::move(name)),
      owner_(owner),
      fd_(std::move(fd)) {
  struct stat info = {};
  if (fd_.valid() && fstat(fd_.get(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  if (fd_.valid()) {
    const char* self = program_invocation_short_name;
    watched_ = WatchSegmentCut(header_, geometry_.size, fd_.get(), owner_,
                               std::string(self) + ": desktop '" + name_ +
                                   "': its shared memory was cut short by another process; "
                                   "ending\n");
  }
}

std::unique_ptr<Machine> Machine::Watched(std::unique_ptr<Machine> machine, std::string* error) {
  if (machine->watched_) return machine;
  *error = "desktop '" + machine->name_ + "': this process has as many desktops open as it can (" +
           std::to_string(kWatchedSegments) + ")";
  return nullptr;
}

Machine::~Machine() {
  // A named segment's locks are left as they are: a tool may still be waiting in one.
  if (owner_ && name_.empty()) {
    pthread_mutex_destroy(&header_->layerLock);
    pthread_mutex_destroy(&header_->registryLock);
  }
  if (fd_.valid()) ForgetSegmentCut(header_);
  munmap(header_, geometry_.size);
  // The name goes first, then the flock with the descriptor: no tool takes a removed desktop
  // for one that died. Only while the name is still this segment's: another process may have
  // removed it, and a later desktop made a segment of the same name.
  const std::string segment = SegmentName(name_);
  if (owner_ && !name_.empty() && StillNamed(segment, fd_.get())) shm_unlink(segment.c_str());
}

std::unique_ptr<Machine> Machine::Create(const std::string& name, const ScreenConfig& config,
                                         std::string* error, std::string* cleared) {
  const MachineGeometry layout = GeometryOf(config.width, config.height, config.depth);
  const std::string segment = SegmentName(name);
  // Each round either makes the segment or removes one that no desktop holds; another `run`
  // of the same name at the same moment may take a round from us.
  for (int round = 0; round < 4; ++round) {
    FileDescriptor fd(shm_open(segment.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
    if (fd.valid()) {
      ScopeExit removeName([&segment] { shm_unlink(segment.c_str()); });
      // Held from before anything is in it: a `run` that clears segments nobody holds passes
      // this one by. One that cleared it just before our lock is seen by StillNamed.
      if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !StillNamed(segment, fd.get())) {
        removeName.Cancel();
        continue;
      }
      if (!Reserve(fd.get(), layout.size, name, error)) return nullptr;
      void* memory = mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
      if (memory == MAP_FAILED) {
        *error = "cannot map desktop '" + name + "': " + std::strerror(errno);
        return nullptr;
      }
      InitHeader(memory, layout, config);
      removeName.Cancel();
      return Watched(std::unique_ptr<Machine>(new Machine(static_cast<MachineHeader*>(memory),
                                                          layout, name, true, std::move(fd))),
                     error);
    }
    if (errno != EEXIST) {
      *error = "cannot create desktop '" + name + "': " + std::strerror(errno);
      return nullptr;
    }
    const FileDescriptor old(shm_open(segment.c_str(), O_RDWR, 0));
    if (!old.valid()) {
      if (errno == ENOENT) continue;  // removed meanwhile
      *error = OpenError(name);
      return nullptr;
    }
    struct stat info = {};
    if (fstat(old.get(), &info) != 0 || info.st_uid != geteuid()) {
      *error = "permission denied: desktop '" + name + "' belongs to another user";
      return nullptr;
    }
    if (!LockExclusive(old.get())) {
      *error = "a desktop named '" + name + "' is already running";
      return nullptr;
    }
    // Nobody holds it, whatever its header says: what a dead desktop left, or junk.
    if (StillNamed(segment, old.get())) shm_unlink(segment.c_str());
    if (cleared != nullptr) {
      *cleared = "cleared desktop '" + name + "', which no running desktop held";
    }
  }
  *error = "cannot create desktop '" + name + "': another one keeps taking its name";
  return nullptr;
}

std::unique_ptr<Machine> Machine::Attach(const std::string& name, std::string* error) {
  const std::string segment = SegmentName(name);
  FileDescriptor fd(shm_open(segment.c_str(), O_RDWR, 0));
  if (!fd.valid()) {
    *error = OpenError(name);
    return nullptr;
  }
  if (!Trusted(fd.get(), name, error)) return nullptr;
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
  if (header->magic != kMachineMagic || header->layoutVersion != kLayoutVersion) {
    *error = "desktop '" + name + "' is not ready or of another version";
    return nullptr;
  }
  MachineGeometry geometry;
  std::string damage;
  if (!CheckedGeometry(*header, size, &geometry, &damage)) {
    *error = "desktop '" + name + "' has a damaged header: " + damage;
    return nullptr;
  }
  unmap.Cancel();
  return Watched(
      std::unique_ptr<Machine>(new Machine(header, geometry, name, false, std::move(fd))), error);
}

std::unique_ptr<Machine> Machine::CreatePrivate(const ScreenConfig& config) {
  const MachineGeometry layout = GeometryOf(config.width, config.height, config.depth);
  void* memory =
      mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  InitHeader(memory, layout, config);
  return std::unique_ptr<Machine>(new Machine(static_cast<MachineHeader*>(memory), layout,
                                              std::string(), true, FileDescriptor()));
}

bool Machine::DesktopRuns() const {
  if (owner_ || !fd_.valid()) return owner_;
  // A shared lock is had only while no desktop holds its exclusive one.
  if (flock(fd_.get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd_.get(), LOCK_UN);
  return false;
}

bool Machine::CutShort() const {
  struct stat info = {};
  return fd_.valid() && fstat(fd_.get(), &info) == 0 &&
         static_cast<uint64_t>(info.st_size) < geometry_.size;
}

bool Machine::MappedBy(int32_t pid) const {
  if (inode_ == 0) return ProcessAlive(pid);
  return ProcessMapsFile(pid, device_, inode_);
}

void Machine::MarkChangedSpan(size_t offset, size_t length) {
  if (length == 0) return;
  const size_t last = offset + length - 1;
  for (size_t at = offset; at < last; at += kChangeMarkPixels) MarkChanged(changeMarks(), at);
  MarkChanged(changeMarks(), last);
}

timespec DeadlineAfter(std::chrono::milliseconds bound) {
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

std::atomic<int32_t> ownPid{0};

}  // namespace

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

namespace {

// The header whose registry lock this process last waited for in vain, until it has it again.
std::atomic<const MachineHeader*> stalledRegistry{nullptr};

constexpr auto kRegistrySlice = std::chrono::milliseconds(100);

}  // namespace

RegistryGuard::RegistryGuard(MachineHeader& header) : header_(header) {
  const bool stalled = stalledRegistry.load() == &header;
  held_ = Try(DeadlineAfter(stalled ? kStalledRegistryLockBound : kRegistryLockBound));
  const MachineHeader* self = &header;
  if (held_) {
    stalledRegistry.compare_exchange_strong(self, nullptr);
  } else {
    stalledRegistry.store(&header);
  }
}

RegistryGuard::RegistryGuard(MachineHeader& header, DesktopWatch& watch) : header_(header) {
  while (true) {
    const timespec deadline = DeadlineAfter(kRegistrySlice);
    if (Try(deadline)) return;
    // An unusable lock word fails at once: the slice is waited out all the same.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    watch.Check();
  }
}

bool RegistryGuard::Try(const timespec& deadline) {
  const LockResult result =
      LockRobust(header_.registryLock, "workbench: the registry lock was taken twice by its holder",
                 &deadline);
  held_ = result == LockResult::Taken || result == LockResult::TakenOver;
  if (held_) header_.registryHolder.store(OwnPid());
  return held_;
}

RegistryGuard::~RegistryGuard() {
  if (!held_) return;
  int32_t self = OwnPid();
  header_.registryHolder.compare_exchange_strong(self, 0);
  pthread_mutex_unlock(&header_.registryLock);
}

bool RegistryGuard::Held(std::string* error) const {
  if (!held_ && error != nullptr) *error = refusal();
  return held_;
}

std::string RegistryGuard::refusal() const {
  return "the desktop's tables are locked by " + ProcessLabel(header_.registryHolder.load());
}

std::string ProcessLabel(int32_t pid) {
  if (pid <= 0) return "another process";
  const std::string name = ProcessCommandName(pid);
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace host

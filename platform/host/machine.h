// The machine: one shared-memory segment per desktop instance, holding everything the processes
// of that desktop share. The desktop creates it; every program and every `workbench` tool call
// attaches to it by the instance's name (the WORKBENCH environment variable, "default" unless
// set). Unit tests make a private one inside their own process.
//
// The segment starts with MachineHeader, followed by the live bitmap and the reference bitmap.
// Everything in it is plain data at fixed offsets: no pointers, since each process maps the
// segment at its own address.
//
// Locking: layerLock is the screen's layer-info lock (LockLayerInfo). registryLock guards the
// tables below it (pens, processes, brokers, windows, requesters, the desktop mailbox). Both are
// robust, process-shared mutexes: a holder that dies leaves them to the next taker.
//
// Any process of the user may write anything into the segment, a program with a stray pointer
// as much as a hostile one. So the geometry and the offsets are read once, when the segment is
// made or attached, checked against its size and kept in the Machine object; every index and
// text read from a table is bounded by its table and field (the queries beside each table copy
// them out); every wait on a lock is bounded. Whether the desktop runs is not read from the
// header at all: it holds an exclusive flock on the segment for its life, which the kernel drops
// when it dies.
#pragma once

#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/host/guards.h"

namespace host {

constexpr uint32_t kMachineMagic = 0x57424D31;  // "WBM1"
constexpr uint32_t kLayoutVersion = 9;

constexpr int kPenCount = 256;
constexpr int kMaxProcesses = 32;
constexpr int kMaxBrokers = 32;
constexpr int kMaxHotkeys = 8;
constexpr int kBrokerQueueLength = 64;
constexpr int kMaxWindows = 64;  // a mirrored X display shows its front ones
constexpr int kMaxRequesters = 8;
constexpr int kNameLength = 32;
constexpr int kTextLength = 80;

// Who an entry of the colour map belongs to.
enum class PenKind : uint8_t {
  Free,     // no colour yet: ObtainBestPenA may take it and give it a colour
  Shared,   // a shared pen: handed out to programs, counted in shareCount
  Desktop,  // the desktop's own pens (backdrop, frames, icons): never handed out
};

struct PenEntry {
  uint16_t rgb4 = 0;  // 0x0RGB
  PenKind kind = PenKind::Free;
  uint16_t shareCount = 0;
};

// A process attached to the machine, and the pen shares it holds, so that the desktop can give
// back what a dead process held.
struct ProcessSlot {
  int32_t pid = 0;         // 0: free slot
  uint64_t startTime = 0;  // with pid, tells the process from a later one given the same pid
  char name[kNameLength] = {};
  uint16_t penShares[kPenCount] = {};
};

// An input event, or a hotkey as an input description parses to it.
struct InputKey {
  uint16_t code = 0;        // raw key code
  uint16_t qualifiers = 0;  // qualifier bits the event carries, or the hotkey requires
  uint8_t upstroke = 0;     // a key release
};

struct Hotkey {
  uint8_t used = 0;
  uint8_t swallow = 0;  // a translator without events follows: the event goes no further
  uint8_t post = 0;     // a sender sees the event: it is posted to the broker with id
  int32_t id = 0;       // the id its sender posts
  InputKey key;
};

struct BrokerMessage {
  uint32_t type = 0;  // CXM_IEVENT or CXM_COMMAND
  int32_t id = 0;
};

struct BrokerSlot {
  uint8_t used = 0;
  uint8_t active = 0;
  int8_t pri = 0;
  int32_t ownerPid = 0;
  uint32_t serial = 0;  // tells a re-used slot from the broker a process made
  char name[kNameLength] = {};
  char title[kTextLength] = {};
  char descr[kTextLength] = {};
  Hotkey hotkeys[kMaxHotkeys];
  // A ring of messages waiting for the owner: head is the next to take, tail the next free.
  uint32_t head = 0;
  uint32_t tail = 0;
  BrokerMessage queue[kBrokerQueueLength];
};

struct WindowSlot {
  uint8_t used = 0;
  int32_t id = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t depth = 0;  // z-order: 0 is the front
  char title[kTextLength] = {};
};

enum class RequesterState : uint8_t { Free, Open, Answered };

struct RequesterSlot {
  RequesterState state = RequesterState::Free;
  int32_t ownerPid = 0;
  uint32_t serial = 0;
  int32_t answer = 0;
  char title[kTextLength] = {};
  char text[256] = {};
  char gadgets[kTextLength] = {};
};

// Requests of the command-line tools to the desktop process, which alone draws windows.
// ShowExchange and ShowInformation open the Workbench's own windows (text: the icon).
enum class DesktopRequest : uint32_t {
  None,
  MoveWindow,
  WindowToFront,
  WindowToBack,
  Quit,
  ShowExchange,
  ShowInformation,
};
constexpr int kRequestTextLength = 1024;

struct DesktopMailbox {
  uint32_t sequence = 0;  // bumped by the tool with each request
  uint32_t taken = 0;     // set to sequence by the desktop as it takes the request on
  uint32_t done = 0;      // set to sequence by the desktop once the request is carried out, or by
                          // the tool that gave up on it before the desktop took it (withdrawn)
  DesktopRequest request = DesktopRequest::None;
  int32_t windowId = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t result = 0;            // 0 on success
  char error[kTextLength] = {};  // why not, when result is not 0
  char text[kRequestTextLength] = {};
};

// How often the services were called, for tests and for `workbench` diagnostics.
struct ServiceCounters {
  std::atomic<uint32_t> layerLocks{0};
  std::atomic<uint32_t> layerUnlocks{0};
  std::atomic<uint32_t> layerTakeovers{0};  // the layer-info lock taken from a holder that died
  std::atomic<uint32_t> screenLocks{0};
  std::atomic<uint32_t> screenUnlocks{0};
  std::atomic<uint32_t> pensObtained{0};
  std::atomic<uint32_t> pensReleased{0};
  std::atomic<uint32_t> unheldPenReleases{0};  // ReleasePen of a pen the caller held no share of
};

struct MachineHeader {
  uint32_t magic = 0;
  uint32_t layoutVersion = 0;
  uint64_t totalSize = 0;
  // The desktop process, by pid and start time: a later process given the same pid, or a newer
  // desktop of the same name, is not it.
  int32_t desktopPid = 0;
  uint64_t desktopStartTime = 0;
  std::atomic<uint32_t> quitting{0};  // the desktop is shutting down

  // The Workbench screen.
  int16_t leftEdge = 0;
  int16_t topEdge = 0;
  int16_t width = 0;
  int16_t height = 0;
  int8_t barHeight = 10;
  uint8_t depth = 8;
  uint8_t screenOpen = 1;          // LockPubScreen("Workbench") fails while 0
  uint8_t noSharedPens = 0;        // ObtainBestPenA always gives -1
  uint8_t mirrorsDisplay = 0;      // run --root: the windows are the X display's
  uint8_t shownInWindow = 0;       // the screen is shown in the desktop's own window
  uint64_t liveOffset = 0;         // from the start of the segment
  uint64_t referenceOffset = 0;    // what the desktop drew, without any program's pixels
  uint64_t changeMarksOffset = 0;  // the live bitmap's change marks (see BitMap::ChangeMarks)

  pthread_mutex_t layerLock;
  std::atomic<int32_t> layerHolder{0};  // the pid that took layerLock last and holds it; 0: none
  pthread_mutex_t registryLock;
  std::atomic<int32_t> registryHolder{0};  // the pid that holds registryLock; 0: none

  PenEntry pens[kPenCount];
  ProcessSlot processes[kMaxProcesses];
  uint32_t nextSerial = 1;
  BrokerSlot brokers[kMaxBrokers];
  WindowSlot windows[kMaxWindows];
  RequesterSlot requesters[kMaxRequesters];
  DesktopMailbox mailbox;
  ServiceCounters counters;
};

// A text field of the machine as far as its terminating NUL, or its whole size when another
// process left it without one.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// The backdrop's colour unless the screen is given another: the desktop chooses its own.
constexpr uint16_t kGreyBackdrop = 0xAAA;

struct ScreenConfig {
  int16_t width = 1024;
  int16_t height = 768;
  uint8_t depth = 8;  // 1 to 8
  int8_t barHeight = 10;
  bool sharedPens = true;
  bool mirrorsDisplay = false;
  uint16_t backdrop = kGreyBackdrop;  // pen 0's colour, 0x0RGB
};

// Where the parts of a segment lie, as the process that made or attached it worked them out: the
// only geometry that sizes a loop or an address. The header's copies are only checked.
struct MachineGeometry {
  int width = 0;
  int height = 0;
  int depth = 0;  // 1 to 8
  uint64_t liveOffset = 0;
  uint64_t referenceOffset = 0;
  uint64_t changeMarksOffset = 0;
  size_t size = 0;
};

// The layout of a screen of that size and depth.
MachineGeometry GeometryOf(int width, int height, int depth);
// The geometry a header describes, or false (with a one-line reason) when it does not fit a
// segment of size bytes: a size, depth or offset out of range, or offsets that are not the
// layout's own.
bool CheckedGeometry(const MachineHeader& header, size_t size, MachineGeometry* geometry,
                     std::string* error);

// A mapped machine segment. Create and CreatePrivate initialise it; Attach maps one that exists.
// The owner of a named segment holds its flock for its life and removes its name when it is
// destroyed, if the name is still its segment's. A named segment cut short by another process
// is watched for (segment_cut.h): one that cannot be is not handed out.
class Machine {
 public:
  // A new named segment; fails (null, with a one-line reason in *error) when a desktop of that
  // name runs. A segment of the name that no desktop holds (one left by a desktop that died,
  // or of any layout at all) is removed first, and *cleared says so in one line.
  static std::unique_ptr<Machine> Create(const std::string& name, const ScreenConfig& config,
                                         std::string* error, std::string* cleared = nullptr);
  // The named segment, or null with a one-line reason in *error. The segment must belong to
  // this user, be writable by no other, and hold a header that fits it.
  static std::unique_ptr<Machine> Attach(const std::string& name, std::string* error);
  // A segment inside this process only, for tests.
  static std::unique_ptr<Machine> CreatePrivate(const ScreenConfig& config);

  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineHeader& header() { return *header_; }
  uint8_t* live() { return base() + geometry_.liveOffset; }
  uint8_t* reference() { return base() + geometry_.referenceOffset; }
  // One mark per kChangeMarkPixels pixels of live(), set by whoever writes there (MarkChanged).
  uint8_t* changeMarks() { return base() + geometry_.changeMarksOffset; }
  // Marks length pixels of live() from offset on as changed, after writing them.
  void MarkChangedSpan(size_t offset, size_t length);
  int width() const { return geometry_.width; }
  int height() const { return geometry_.height; }
  int depth() const { return geometry_.depth; }
  // The entries of the colour map: 2^depth.
  int penCount() const { return 1 << geometry_.depth; }
  const MachineGeometry& geometry() const { return geometry_; }
  const std::string& name() const { return name_; }

  // Whether the desktop that made the segment still holds it (always, for its maker itself).
  bool DesktopRuns() const;
  // Whether another process has cut the named segment short of its size: accesses past its new
  // end read zero pages in the desktop that made it and end any other process.
  bool CutShort() const;
  // Whether the process has this segment mapped (a private segment: whether it is alive).
  bool MappedBy(int32_t pid) const;

  // The shared-memory object name of a desktop instance.
  static std::string SegmentName(const std::string& instance);

 private:
  Machine(MachineHeader* header, const MachineGeometry& geometry, std::string name, bool owner,
          FileDescriptor fd);
  // The machine, or null with *error when its segment could not be watched for a cut.
  static std::unique_ptr<Machine> Watched(std::unique_ptr<Machine> machine, std::string* error);
  uint8_t* base() { return reinterpret_cast<uint8_t*>(header_); }

  MachineHeader* header_;
  MachineGeometry geometry_;
  std::string name_;  // empty for a private segment
  bool owner_;
  FileDescriptor fd_;  // the named segment, kept open for its flock
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool watched_ = false;  // a named segment, watched for a cut (segment_cut.h)
};

// The published windows, front first, copied under the registry lock with their titles
// terminated; false, with *error naming the lock's holder, when it could not be had in time.
bool PublishedWindows(MachineHeader& header, std::vector<WindowSlot>* windows, std::string* error);

// The instance name: WORKBENCH, or "default".
std::string InstanceName();

// The colour (0x0RGB) a fresh machine gives desktop pen 1 to 7, the pens of the desktop's icons
// among them; 0 for any other pen.
uint16_t DesktopPenColour(int pen);

class DesktopWatch;

// How long a tool or the desktop waits for the registry lock before it gives up, naming the
// holder (refusal()).
constexpr std::chrono::milliseconds kRegistryLockBound{2000};
// Once a wait has run out, the later ones of the process wait only this long, until the lock
// is had again: a stuck lock costs one long wait, not one at every use.
constexpr std::chrono::milliseconds kStalledRegistryLockBound{20};

// Holds registryLock for its scope, taking it over when its holder died, and records the
// holder in registryHolder.
class RegistryGuard {
 public:
  // Waits no longer than kRegistryLockBound (see above); held() says whether it was had.
  explicit RegistryGuard(MachineHeader& header);
  // A program's wait: as long as its desktop runs, trying again every slice (the watch ends the
  // program when the desktop ends); never gives up otherwise.
  RegistryGuard(MachineHeader& header, DesktopWatch& watch);
  ~RegistryGuard();
  RegistryGuard(const RegistryGuard&) = delete;
  RegistryGuard& operator=(const RegistryGuard&) = delete;

  bool held() const { return held_; }
  // "the desktop's tables are locked by process 1234 (frissel)", when not held.
  std::string refusal() const;
  // held(), putting refusal() into *error (when given) when not.
  bool Held(std::string* error) const;

 private:
  bool Try(const timespec& deadline);

  MachineHeader& header_;
  bool held_ = false;
};

// "process 1234 (frissel)", named as the system names it; "another process" for none.
std::string ProcessLabel(int32_t pid);

// The time on CLOCK_MONOTONIC when bound from now has passed.
timespec DeadlineAfter(std::chrono::milliseconds bound);

// Holds the screen's layer-info lock for its scope, as the desktop does while it draws; a lock
// taken over from a holder that died is counted in layerTakeovers, and the holder is recorded
// in layerHolder. With a bound, it waits no longer than that (see held()). (A program takes
// the lock with LockLayerInfo, whose lock lasts from one call to the next.)
class LayerLockGuard : public RobustLockGuard {
 public:
  explicit LayerLockGuard(MachineHeader& header) : LayerLockGuard(header, std::nullopt) {}
  LayerLockGuard(MachineHeader& header, std::chrono::milliseconds bound)
      : LayerLockGuard(header, DeadlineAfter(bound)) {}
  ~LayerLockGuard();
  LayerLockGuard(const LayerLockGuard&) = delete;
  LayerLockGuard& operator=(const LayerLockGuard&) = delete;

 private:
  LayerLockGuard(MachineHeader& header, std::optional<timespec> deadline);

  MachineHeader& header_;
};

// The process's id, asked of the system once per process (and again in a forked child): getpid
// is a system call, and Velmora takes the layer-info lock for every star of every frame.
int32_t OwnPid();

// Records this process as the holder of the layer-info lock just taken, or, before it lets go,
// as no longer the holder (false, changing nothing, when another is recorded). The pid recorded
// says who holds the lock when a wait for it runs out. Only the lock's holder writes layerHolder,
// so plain stores do: a read-modify-write or a sequentially consistent store would wait for
// every store before it. Inline, as Velmora notes and forgets the holder for every star.
inline void NoteLayerHolder(MachineHeader& header) {
  header.layerHolder.store(OwnPid(), std::memory_order_release);
}
inline bool ForgetLayerHolder(MachineHeader& header) {
  if (header.layerHolder.load(std::memory_order_relaxed) != OwnPid()) return false;
  header.layerHolder.store(0, std::memory_order_release);
  return true;
}

}  // namespace host

// A fuzz target: a desktop's segment of random content, read as the desktop reads it every
// frame (the oldest requester, the process watch and the clean-up after dead processes, the
// change marks and the palette) and as the tools read it for their listings and commands.
// None of it may crash, hang or read outside the segment, whatever another process wrote.
//
// An input is two bytes that say what the header starts as (as it was made; or, when the first
// is 0xF0 or more, every byte the second), then patches: two bytes of offset (in units of four
// bytes, so that a short input reaches every table), a length byte and that many bytes.
// The two locks are set back as made after each input: a lock of garbage is the end-to-end
// tests' case (hostile_segment_test.cpp), and a held one would only make every input wait.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/process_watch.h"
#include "desktop/screen/damage.h"
#include "desktop/screen/image_files.h"
#include "desktop/tools/listings.h"
#include "platform/commodities.h"
#include "platform/host/exchange.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"

namespace {

struct Segment {
  Segment() : machine(host::Machine::CreatePrivate(Screen())) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&machine->header());
    made.assign(bytes, bytes + sizeof(host::MachineHeader));
  }
  static host::ScreenConfig Screen() {
    host::ScreenConfig screen;
    screen.width = 40;
    screen.height = 24;
    screen.depth = 4;
    return screen;
  }

  std::unique_ptr<host::Machine> machine;
  std::vector<uint8_t> made;  // the header as it was made
  desktop::ScreenDamage damage{40, 24};
  desktop::ProcessWatch watch;
};

// Writes the input over the header, the locks kept as made; the pixels and their change marks
// take the second byte.
void Overwrite(Segment& segment, const uint8_t* data, size_t size) {
  host::Machine& machine = *segment.machine;
  auto* header = reinterpret_cast<uint8_t*>(&machine.header());
  const size_t headerSize = sizeof(host::MachineHeader);
  const uint8_t fill = size > 1 ? data[1] : 0;
  if (size > 0 && data[0] >= 0xF0) {
    std::memset(header, fill, headerSize);
  } else {
    std::memcpy(header, segment.made.data(), headerSize);
  }
  for (size_t at = 2; at + 3 <= size;) {
    const size_t offset = (size_t{data[at]} << 8 | data[at + 1]) * 4 % headerSize;
    const size_t length = std::min<size_t>({data[at + 2], size - at - 3, headerSize - offset});
    std::memcpy(header + offset, data + at + 3, length);
    at += 3 + length;
  }
  for (const size_t lock :
       {offsetof(host::MachineHeader, layerLock), offsetof(host::MachineHeader, registryLock)}) {
    std::memcpy(header + lock, segment.made.data() + lock, sizeof(pthread_mutex_t));
  }
  const size_t pixels = static_cast<size_t>(machine.width()) * machine.height();
  std::memset(machine.live(), fill, pixels);
  std::memset(machine.changeMarks(), fill, ChangeMarkCount(pixels));
}

// What the tools read and write for their listings and commands.
void RunTools(host::Machine& machine) {
  host::MachineHeader& header = machine.header();
  std::string error;
  host::MachineGeometry geometry;
  host::CheckedGeometry(header, machine.geometry().size, &geometry, &error);
  std::vector<host::BrokerView> brokers;
  if (host::RegisteredBrokers(header, &brokers, &error)) desktop::BrokerListing(brokers);
  std::vector<host::WindowSlot> windows;
  if (host::PublishedWindows(header, &windows, &error)) desktop::WindowListing(windows);
  std::vector<host::RequesterView> requesters;
  if (host::OpenRequesters(header, &requesters, &error)) desktop::RequesterListing(requesters);
  std::vector<host::AttachedProcess> processes;
  host::AttachedProcesses(header, &processes, &error);
  host::SendBrokerCommand(header, "Velmora", CXCMD_DISABLE, &error);
  host::InputKey key;
  key.code = 0x21;
  key.qualifiers = 0x0038;
  host::DispatchKeyStroke(header, key, &error);
  host::AnswerOldestRequester(header, -1, &error);
  desktop::PaletteOf(header, machine.penCount());
}

// What the desktop reads every frame.
void RunFrame(Segment& segment) {
  host::Machine& machine = *segment.machine;
  std::optional<host::RequesterView> oldest;
  std::string error;
  host::OldestRequester(machine.header(), &oldest, &error);
  uint16_t palette[host::kPenCount];
  for (int pen = 0; pen < host::kPenCount; ++pen) palette[pen] = machine.header().pens[pen].rgb4;
  segment.damage.Take(machine.live(), palette, machine.changeMarks());
  if (segment.watch.AnyEnded(machine)) {
    const host::LayerLockGuard lock(machine.header());
    host::ReclaimDeadProcesses(machine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Segment segment;
  Overwrite(segment, data, size);
  RunTools(*segment.machine);
  RunFrame(segment);
  return 0;
}

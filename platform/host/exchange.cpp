// The exchange's side in the machine: queueing input events and commands for brokers, and giving
// back what dead processes held. Any process may call these (the desktop, a `workbench` tool, a
// test); the broker's owner picks its messages up through its port (commodities.cpp).
#include "platform/host/exchange.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/commodities.h"
#include "platform/host/ascii_case.h"
#include "platform/host/cx_registry.h"
#include "platform/host/input_description.h"
#include "platform/host/process.h"

namespace host {
namespace {

// A broker's name within its field, for comparing.
std::string NameOf(const BrokerSlot& broker) {
  return FieldText(broker.name);
}

// Ownership is tested by pid alone, the same test HasDeadProcesses makes on requesters; the two
// must stay alike, or it would go on reporting a slot that this never clears.
void CloseRequestersOfDeadOwners(MachineHeader& header) {
  for (RequesterSlot& requester : header.requesters) {
    if (requester.state != RequesterState::Free && !ProcessAlive(requester.ownerPid)) {
      requester = RequesterSlot();
    }
  }
}

// Sets back to the reference every live pixel in a pen that none but the dead processes shared.
// A desktop pen is never shared, so the desktop's own pixels stay. Registry lock held, and the
// layer-info lock.
void HealPixelsOfTheDead(Machine& machine, const bool (&dead)[kMaxProcesses]) {
  const MachineHeader& header = machine.header();
  // Summed over all the dead, since several may have shared one pen. With a shareCount of 3 and
  // dead processes holding 2 and 1, the pen is healed; one living share more makes it 3 against 4,
  // and its pixels stay.
  uint32_t deadShares[kPenCount] = {};
  for (int i = 0; i < kMaxProcesses; ++i) {
    if (!dead[i]) continue;
    for (int pen = 0; pen < kPenCount; ++pen) deadShares[pen] += header.processes[i].penShares[pen];
  }
  bool heal[kPenCount] = {};
  bool any = false;
  for (int pen = 0; pen < kPenCount; ++pen) {
    const PenEntry& entry = header.pens[pen];
    heal[pen] =
        entry.kind == PenKind::Shared && deadShares[pen] > 0 && deadShares[pen] >= entry.shareCount;
    any = any || heal[pen];
  }
  // Spares the walk over the whole screen when no pen qualifies.
  if (!any) return;
  uint8_t* live = machine.live();
  const uint8_t* reference = machine.reference();
  const size_t size = static_cast<size_t>(machine.width()) * static_cast<size_t>(machine.height());
  for (size_t i = 0; i < size; ++i) {
    // A live pixel's byte is its pen number, so it indexes heal directly.
    if (!heal[live[i]]) continue;
    live[i] = reference[i];
    MarkChanged(machine.changeMarks(), i);
  }
}

}  // namespace

bool PostBrokerMessage(BrokerSlot& broker, uint32_t type, int32_t id) {
  // head and tail are running counts, not slot numbers: their difference is what waits, and only
  // the modulo below picks a slot. With head 3 and tail 5, two messages wait and the next goes to
  // slot 5 % kBrokerQueueLength.
  if (broker.tail - broker.head >= static_cast<uint32_t>(kBrokerQueueLength)) return false;
  broker.queue[broker.tail++ % kBrokerQueueLength] = {type, id};
  return true;
}

void CopyName(char* field, int fieldSize, const char* text) {
  // Zeroing the whole field first keeps it terminated, as strncpy gets one byte less than its
  // size: a longer text is cut, and a null one leaves the field empty. fieldSize must be at least
  // 1.
  std::memset(field, 0, static_cast<size_t>(fieldSize));
  if (text != nullptr) std::strncpy(field, text, static_cast<size_t>(fieldSize) - 1);
}

void FreeBrokerSlot(BrokerSlot& broker) {
  broker = BrokerSlot();
}

// Callers hold the registry lock, as the table is changed in place. A removed broker's unread
// messages go with its slot.
void RemoveDeadBrokers(MachineHeader& header) {
  for (BrokerSlot& broker : header.brokers) {
    if (broker.used != 0 && !ProcessAlive(broker.ownerPid)) FreeBrokerSlot(broker);
  }
}

bool DispatchInputEvent(MachineHeader& header, const InputKey& event, std::string* error) {
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  BrokerSlot* order[kMaxBrokers];
  int count = 0;
  for (BrokerSlot& broker : header.brokers) {
    if (broker.used != 0 && broker.active != 0) order[count++] = &broker;
  }
  // Equal priorities keep the order of registration.
  std::stable_sort(order, order + count, [](const BrokerSlot* a, const BrokerSlot* b) {
    // Priority 5 comes before priority 0 whatever their serials; between equals the lower serial
    // wins, wherever the brokers sit in the table.
    return a->pri != b->pri ? a->pri > b->pri : a->serial < b->serial;
  });
  for (int i = 0; i < count; ++i) {
    for (const Hotkey& hotkey : order[i]->hotkeys) {
      if (hotkey.used == 0 || !MatchesHotkey(hotkey.key, event)) continue;
      // The result is ignored: a full queue loses the event for this broker, and the swallow below
      // still applies. Without a swallow the loop goes on, so one event can post several messages
      // to the same broker.
      if (hotkey.post != 0) PostBrokerMessage(*order[i], CXM_IEVENT, hotkey.id);
      if (hotkey.swallow != 0) return true;
    }
  }
  return true;
}

// Each half takes the lock anew, so other events may come between them, and false can also mean
// that the press was delivered but the release was not.
bool DispatchKeyStroke(MachineHeader& header, InputKey key, std::string* error) {
  key.upstroke = 0;
  if (!DispatchInputEvent(header, key, error)) return false;
  key.upstroke = 1;
  return DispatchInputEvent(header, key, error);
}

CommandResult SendBrokerCommand(MachineHeader& header, const std::string& name, int32_t command,
                                std::string* error) {
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return CommandResult::Locked;
  // Done before the search, so that a command is not queued for a dead owner and reported as Sent.
  RemoveDeadBrokers(header);
  char wanted[kNameLength];
  CopyName(wanted, kNameLength, name.c_str());
  // The name as given wins; only when no broker has it is the letter case ignored.
  for (const bool exact : {true, false}) {
    CommandResult result = CommandResult::NoSuchBroker;
    for (BrokerSlot& broker : header.brokers) {
      const std::string brokerName = NameOf(broker);
      const bool named = exact ? brokerName == wanted : EqualIgnoringCase(brokerName, wanted);
      if (broker.used == 0 || !named) continue;
      const bool posted = PostBrokerMessage(broker, CXM_COMMAND, command);
      // One delivery is enough for Sent: full, posted, full gives QueueFull, Sent, Sent.
      if (result != CommandResult::Sent) {
        result = posted ? CommandResult::Sent : CommandResult::QueueFull;
      }
    }
    // QueueFull ends the search too: a broker with the exact name exists, so those differing in
    // case are not tried.
    if (result != CommandResult::NoSuchBroker) return result;
  }
  return CommandResult::NoSuchBroker;
}

bool HasDeadProcesses(MachineHeader& header) {
  const RegistryGuard guard(header);
  // False here means only that the table could not be examined.
  if (!guard.held()) return false;
  for (const ProcessSlot& process : header.processes) {
    if (process.pid != 0 && !ProcessAlive(process.pid, process.startTime)) return true;
  }
  for (const BrokerSlot& broker : header.brokers) {
    if (broker.used != 0 && !ProcessAlive(broker.ownerPid)) return true;
  }
  for (const RequesterSlot& requester : header.requesters) {
    if (requester.state != RequesterState::Free && !ProcessAlive(requester.ownerPid)) return true;
  }
  return false;
}

bool ReclaimDeadProcesses(Machine& machine) {
  MachineHeader& header = machine.header();
  const RegistryGuard guard(header);
  if (!guard.held()) return false;
  // Decided once, so that healing and giving back work on the same set of processes.
  bool dead[kMaxProcesses] = {};
  for (int i = 0; i < kMaxProcesses; ++i) {
    const ProcessSlot& process = header.processes[i];
    dead[i] = process.pid != 0 && !ProcessOfMachine(machine, process.pid, process.startTime);
  }
  HealPixelsOfTheDead(machine, dead);
  for (int i = 0; i < kMaxProcesses; ++i) {
    if (!dead[i]) continue;
    // Must precede the reset of the slot, which holds the share counts being given back.
    GiveBackPenShares(header, header.processes[i]);
    header.processes[i] = ProcessSlot();
  }
  CloseRequestersOfDeadOwners(header);
  RemoveDeadBrokers(header);
  return true;
}

bool RegisteredBrokers(MachineHeader& header, std::vector<BrokerView>* brokers,
                       std::string* error) {
  // Cleared before the lock is tried, so a failure leaves an empty list and not an old one.
  brokers->clear();
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  for (const BrokerSlot& slot : header.brokers) {
    if (slot.used == 0) continue;
    brokers->push_back({NameOf(slot), FieldText(slot.title), FieldText(slot.descr),
                        slot.active != 0, slot.ownerPid});
  }
  return true;
}

}  // namespace host

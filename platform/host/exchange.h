// The exchange as the desktop and the tools drive it: input events to the brokers, commands to a
// broker by name, and the clean-up after processes that died.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace host {

// Delivers an input event to the active brokers, highest priority first, until a hotkey with a
// translator that has no events swallows it. Takes the registry lock: false, with *error naming
// its holder when given, when it could not be had in time (the same for the calls below).
bool DispatchInputEvent(MachineHeader& header, const InputKey& event, std::string* error = nullptr);
// Delivers the key's press and then its release, as a key typed on a keyboard.
bool DispatchKeyStroke(MachineHeader& header, InputKey key, std::string* error = nullptr);
enum class CommandResult { Sent, NoSuchBroker, QueueFull, Locked };
// Posts a command (CXCMD_...) to the brokers of that name, active or not; when none has the
// name as written, to those whose name differs only in letter case. QueueFull: the broker has
// stopped taking its messages and the command was not posted.
CommandResult SendBrokerCommand(MachineHeader& header, const std::string& name, int32_t command,
                                std::string* error = nullptr);
// Whether a process, a broker or a requester of the machine belongs to a process that has
// ended and has not been reclaimed yet. Takes the registry lock.
bool HasDeadProcesses(MachineHeader& header);
// Gives back what dead processes held. First the pixels they left: every pixel of the live
// screen that shows a pen whose only shares were theirs is set back to the reference; only then
// their pen shares, brokers, requesters and process slots, so that no other process can have
// obtained one of those pens in between. Pixels in a pen a living process still shares stay.
// A process slot counts as dead unless its process is one of the machine's (ProcessOfMachine).
// Call with the layer-info lock held; takes the registry lock (false: not had in time).
bool ReclaimDeadProcesses(Machine& machine);

// A registered broker, as copied out of the table.
struct BrokerView {
  std::string name;
  std::string title;
  std::string descr;
  bool active = false;
  int32_t ownerPid = 0;
};
// The registered brokers, copied under the registry lock; false, with *error naming the
// lock's holder, when it could not be had in time.
bool RegisteredBrokers(MachineHeader& header, std::vector<BrokerView>* brokers, std::string* error);

}  // namespace host

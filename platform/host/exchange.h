// The exchange as the desktop and the tools drive it: input events to the brokers, commands to a
// broker by name, and the clean-up after processes that died.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

namespace host {

// Delivers an input event to the active brokers, highest priority first, until a hotkey with a
// translator that has no events swallows it. Takes the registry lock.
void DispatchInputEvent(MachineHeader& header, const InputKey& event);
// Delivers the key's press and then its release, as a key typed on a keyboard.
void DispatchKeyStroke(MachineHeader& header, InputKey key);
enum class CommandResult { Sent, NoSuchBroker, QueueFull };
// Posts a command (CXCMD_...) to the brokers of that name, active or not; when none has the
// name as written, to those whose name differs only in letter case. QueueFull: the broker has
// stopped taking its messages and the command was not posted.
CommandResult SendBrokerCommand(MachineHeader& header, const std::string& name, int32_t command);
// Whether a process, a broker or a requester of the machine belongs to a process that has
// ended and has not been reclaimed yet. Takes the registry lock.
bool HasDeadProcesses(MachineHeader& header);
// Gives back what dead processes held. First the pixels they left: every pixel of the live
// screen that shows a pen whose only shares were theirs is set back to the reference; only then
// their pen shares, brokers, requesters and process slots, so that no other process can have
// obtained one of those pens in between. Pixels in a pen a living process still shares stay.
// Call with the layer-info lock held; takes the registry lock.
void ReclaimDeadProcesses(Machine& machine);

}  // namespace host

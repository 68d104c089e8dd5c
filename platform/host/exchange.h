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
enum class CommandResult { Sent, NoSuchBroker, QueueFull };
// Posts a command (CXCMD_...) to the brokers of that name, active or not; when none has the
// name as written, to those whose name differs only in letter case. QueueFull: the broker has
// stopped taking its messages and the command was not posted.
CommandResult SendBrokerCommand(MachineHeader& header, const std::string& name, int32_t command);
// Gives back what dead processes held: pen shares, brokers, requesters and process slots.
// Takes the registry lock.
void ReclaimDeadProcesses(MachineHeader& header);

}  // namespace host

// The exchange's tables in the machine, as commodities.cpp and exchange.cpp share them, and
// what the context's clear asks of commodities.cpp.
#pragma once

#include <cstdint>

#include "platform/exec.h"
#include "platform/host/machine.h"

namespace host {

struct Context;

// The reply port's sink of the messages a broker's port hands out: frees them.
void FreeBrokerMessage(MsgPort* port, Message* message);
// Lets go of the brokers still registered in the context: frees their slots and unhooks their
// ports. The program still owns the broker objects; deleting them later changes nothing else.
void UnregisterBrokers(Context& context);

// Every call below expects the registry lock to be held by the caller.

// Queues a message for the broker's owner; false, with nothing queued, when the queue is full.
bool PostBrokerMessage(BrokerSlot& broker, uint32_t type, int32_t id);
// Copies text into a field of the machine, cut to fit and always terminated.
void CopyName(char* field, int fieldSize, const char* text);
// Frees a broker slot, dropping what was queued on it.
void FreeBrokerSlot(BrokerSlot& broker);
// Frees the slots of brokers whose owner process has ended.
void RemoveDeadBrokers(MachineHeader& header);

}  // namespace host

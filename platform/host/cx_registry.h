// The exchange's tables in the machine, as commodities.cpp and exchange.cpp share them. Every
// call here expects the registry lock to be held by the caller.
#pragma once

#include <cstdint>

#include "platform/host/machine.h"

namespace host {

// Queues a message for the broker's owner; false, with nothing queued, when the queue is full.
bool PostBrokerMessage(BrokerSlot& broker, uint32_t type, int32_t id);
// Copies text into a field of the machine, cut to fit and always terminated.
void CopyName(char* field, int fieldSize, const char* text);
// Frees a broker slot, dropping what was queued on it.
void FreeBrokerSlot(BrokerSlot& broker);
// Frees the slots of brokers whose owner process has ended.
void RemoveDeadBrokers(MachineHeader& header);

}  // namespace host

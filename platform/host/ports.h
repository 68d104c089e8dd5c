// Message ports inside one process. Messages that other processes post (the exchange's commands
// and hotkey events) wait in the machine and are moved into the port when it is looked at.
#pragma once

#include <deque>
#include <string>

#include "platform/exec.h"

struct MsgPort {
  std::string name;
  int8_t priority = 0;
  std::deque<Message*> messages;  // waiting, oldest first
  // Called by GetMsg before it looks at messages, to move in what other processes posted.
  void (*refill)(MsgPort* port, void* context) = nullptr;
  void* refillContext = nullptr;
  // When set, a message put to this port is handed to sink instead of waiting (a reply port
  // whose messages are freed as soon as they come back).
  void (*sink)(MsgPort* port, Message* message) = nullptr;
};

namespace host {

// Puts a message to a port: to its sink when it has one, else at the end of its queue.
void PutMsg(MsgPort* port, Message* message);

}  // namespace host

// The kernel's services on the host: the own task and its Ctrl-C signal, message ports, I/O
// requests on the timer device, and plain memory blocks. Pools are in pools.cpp, the sleeps
// in timer.cpp. The task and the timer device are the context's (context.h).
//
// The task's priority is kept in its node. It is also applied to the host process (see
// ApplyHostPriority), through a hook that unit tests replace to leave their process alone.
#include "platform/exec.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/host/context.h"
#include "platform/host/kernel.h"
#include "platform/host/ports.h"
#include "platform/host/service_hooks.h"
#include "platform/timer.h"

namespace host {
namespace {

constexpr int8_t kOpenFailed = -1;      // the device cannot be opened, or was not
constexpr int8_t kUnknownCommand = -3;  // the device has no such command

void OnBreak(int) {
  SignalBreak();
}

}  // namespace

void ApplyHostPriority(TaskState& task, int32_t priority) {
  if (!task.niceKnown) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    task.startNice = errno == 0 ? nice : 0;
    task.niceKnown = true;
  }
  const int extra = priority < 0 ? (-priority * 19 + 126) / 127 : 0;
  setpriority(PRIO_PROCESS, 0, std::min(19, task.startNice + extra));
}

void InstallBreakHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void PutMsg(MsgPort* port, Message* message) {
  if (port == nullptr || message == nullptr) return;
  if (port->sink != nullptr) {
    port->sink(port, message);
  } else {
    port->messages.push_back(message);
  }
}

}  // namespace host

Task* FindTask(const char* name) {
  if (name != nullptr) return nullptr;
  host::Context& context = host::CurrentContext();
  host::TaskState& state = context.task;
  std::strncpy(state.name, context.program.name.c_str(), sizeof(state.name) - 1);
  state.task.tc_Node.ln_Name = state.name;
  return &state.task;
}

int8_t SetTaskPri(Task* task, int32_t priority) {
  if (task == nullptr) return 0;
  const int8_t old = task->tc_Node.ln_Pri;
  const auto clamped = static_cast<int8_t>(std::clamp<int32_t>(priority, -128, 127));
  task->tc_Node.ln_Pri = clamped;
  host::Context& context = host::CurrentContext();
  if (task == &context.task.task) host::hooks::TaskPriorityChanged(context, clamped);
  return old;
}

uint32_t SetSignal(uint32_t newSignals, uint32_t signalSet) {
  std::atomic<uint32_t>& signals = host::CurrentContext().task.signals;
  uint32_t old = signals.load();
  while (!signals.compare_exchange_weak(old, (old & ~signalSet) | (newSignals & signalSet))) {
  }
  return old;
}

MsgPort* CreateMsgPort() {
  return CreatePort(nullptr, 0);
}

void DeleteMsgPort(MsgPort* port) {
  delete port;
}

MsgPort* CreatePort(const char* name, int32_t priority) {
  auto* port = new (std::nothrow) MsgPort;
  if (port == nullptr) return nullptr;
  if (name != nullptr) port->name = name;
  port->priority = static_cast<int8_t>(std::clamp<int32_t>(priority, -128, 127));
  return port;
}

void DeletePort(MsgPort* port) {
  DeleteMsgPort(port);
}

Message* GetMsg(MsgPort* port) {
  if (port == nullptr) return nullptr;
  if (port->refill != nullptr) port->refill(port, port->refillContext);
  if (port->messages.empty()) return nullptr;
  Message* message = port->messages.front();
  port->messages.pop_front();
  return message;
}

void ReplyMsg(Message* message) {
  if (message != nullptr && message->mn_ReplyPort != nullptr) {
    host::PutMsg(message->mn_ReplyPort, message);
  }
}

IORequest* CreateIORequest(MsgPort* port, uint32_t size) {
  if (port == nullptr || size < sizeof(IORequest)) return nullptr;
  // calloc starts the request's lifetime with every field zero, as the callers expect.
  auto* request = static_cast<IORequest*>(std::calloc(1, size));
  if (request == nullptr) return nullptr;
  request->io_Message.mn_ReplyPort = port;
  request->io_Message.mn_Length = static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
  return request;
}

void DeleteIORequest(IORequest* request) {
  std::free(request);
}

int8_t OpenDevice(const char* name, uint32_t /*unit*/, IORequest* request, uint32_t /*flags*/) {
  if (request == nullptr) return host::kOpenFailed;
  host::Context& context = host::CurrentContext();
  if (name == nullptr || std::strcmp(name, TIMERNAME) != 0 || context.libraries.timerMissing) {
    request->io_Error = host::kOpenFailed;
    return host::kOpenFailed;
  }
  request->io_Device = &context.timerDevice;
  request->io_Error = 0;
  return 0;
}

void CloseDevice(IORequest* request) {
  if (request != nullptr) request->io_Device = nullptr;
}

int8_t DoIO(IORequest* request) {
  if (request == nullptr) return host::kOpenFailed;
  host::Context& context = host::CurrentContext();
  if (request->io_Device != &context.timerDevice) {
    request->io_Error = host::kOpenFailed;
    return request->io_Error;
  }
  // The time lies past the IORequest: only a block made large enough may be read for it.
  if (request->io_Command != TR_ADDREQUEST || request->io_Message.mn_Length < sizeof(TimeRequest)) {
    request->io_Error = host::kUnknownCommand;
    return request->io_Error;
  }
  const TimeVal& time = reinterpret_cast<TimeRequest*>(request)->Time;
  const uint64_t microseconds = uint64_t{time.Seconds} * 1000000 + time.Microseconds;
  request->io_Error = 0;
  host::hooks::TimerDelay(context, microseconds);
  return 0;
}

void* AllocMem(uint32_t byteSize, uint32_t flags) {
  if (byteSize == 0) return nullptr;
  return (flags & MEMF_CLEAR) != 0 ? std::calloc(1, byteSize) : std::malloc(byteSize);
}

void FreeMem(void* memory, uint32_t /*byteSize*/) {
  std::free(memory);
}

// The kernel's services: the own task and its signals, message ports and messages, I/O requests
// and devices, memory blocks and pools.
//
// These are the declarations the programs call; platform/host/ implements them on Linux. Every
// call comes from the program's one task, so none of them is thread-safe beyond what the host
// needs for its own signal handler.
#pragma once

#include <cstdint>

struct Node {
  Node* ln_Succ = nullptr;
  Node* ln_Pred = nullptr;
  uint8_t ln_Type = 0;
  int8_t ln_Pri = 0;
  char* ln_Name = nullptr;
};

// The running program. Its node name is the executable's base name; its priority is the node's.
struct Task {
  Node tc_Node;
};

struct MsgPort;  // owned by the host; created and deleted through the calls below

struct Message {
  Node mn_Node;
  MsgPort* mn_ReplyPort = nullptr;
  uint16_t mn_Length = 0;
};

struct Device;
struct Unit;

struct IORequest {
  Message io_Message;
  Device* io_Device = nullptr;  // set by OpenDevice
  Unit* io_Unit = nullptr;
  uint16_t io_Command = 0;
  uint8_t io_Flags = 0;
  int8_t io_Error = 0;
};

struct MemPool;  // a pool of puddles; DeletePool frees every block taken from it

// The Ctrl-C break: the host sets it on SIGINT and SIGTERM.
constexpr uint32_t SIGBREAKB_CTRL_C = 12;
constexpr uint32_t SIGBREAKF_CTRL_C = 1u << SIGBREAKB_CTRL_C;

// Memory flags; the programs pass 0 (any memory, not cleared).
constexpr uint32_t MEMF_ANY = 0;
constexpr uint32_t MEMF_CLEAR = 1u << 16;

// The own task when name is null; other tasks are not visible on the host.
Task* FindTask(const char* name);
// Sets the task's priority and returns the previous one.
int8_t SetTaskPri(Task* task, int32_t priority);
// Sets the signals in signalSet to newSignals and returns the signals as they were before.
uint32_t SetSignal(uint32_t newSignals, uint32_t signalSet);

// An unnamed port of priority 0, or null.
MsgPort* CreateMsgPort();
void DeleteMsgPort(MsgPort* port);
// The older form: a port with a name (null for none) and a priority.
MsgPort* CreatePort(const char* name, int32_t priority);
void DeletePort(MsgPort* port);

// The next message waiting on the port, or null; it is the caller's until ReplyMsg.
Message* GetMsg(MsgPort* port);
// Returns a message to its sender.
void ReplyMsg(Message* message);

// An I/O request of size bytes (at least sizeof(IORequest)) replying to port, or null.
IORequest* CreateIORequest(MsgPort* port, uint32_t size);
void DeleteIORequest(IORequest* request);
// 0 on success, with io_Device set; another value when the device cannot be opened.
int8_t OpenDevice(const char* name, uint32_t unit, IORequest* request, uint32_t flags);
void CloseDevice(IORequest* request);
// Performs the request and returns once it is done, with io_Error as the result.
int8_t DoIO(IORequest* request);

// A block of byteSize bytes, or null; freed with FreeMem and the same size.
void* AllocMem(uint32_t byteSize, uint32_t flags);
void FreeMem(void* memory, uint32_t byteSize);

// Blocks up to threshold bytes are cut from puddles of puddleSize; larger ones are taken whole.
MemPool* CreatePool(uint32_t flags, uint32_t puddleSize, uint32_t threshold);
void DeletePool(MemPool* pool);
void* AllocPooled(MemPool* pool, uint32_t byteSize);
void FreePooled(MemPool* pool, void* memory, uint32_t byteSize);

// The commodities exchange: brokers, their hotkey filters, and the messages the exchange sends.
//
// A broker is registered under a name with the desktop. Input events that match a filter of an
// active broker reach the broker's port through a sender object; the exchange's commands
// (Disable, Enable, Kill, and Unique when a second broker of the same name is refused) reach it
// whether it is active or not.
#pragma once

#include <cstdint>

#include "platform/exec.h"

struct CxObj;  // a broker, filter, sender or translator, kept by the host

struct NewBroker {
  int8_t nb_Version;
  const char* nb_Name;
  const char* nb_Title;
  const char* nb_Descr;
  int16_t nb_Unique;
  int16_t nb_Flags;
  int8_t nb_Pri;
  MsgPort* nb_Port;
  int16_t nb_ReservedChannel;
};

constexpr int8_t NB_VERSION = 5;

// nb_Unique: refuse a second broker of the same name, and tell the running one about it.
constexpr int16_t NBU_DUPLICATE = 0;
constexpr int16_t NBU_UNIQUE = 1;
constexpr int16_t NBU_NOTIFY = 2;

// nb_Flags: the broker can show and hide a window of its own.
constexpr int16_t COF_SHOW_HIDE = 4;

// Object types for CreateCxObj.
constexpr uint32_t CX_FILTER = 1;     // arg1: the input description text
constexpr uint32_t CX_SEND = 3;       // arg1: the port, arg2: the id of the messages it posts
constexpr uint32_t CX_TRANSLATE = 5;  // arg1: the replacement events, null for none

// Message types.
constexpr uint32_t CXM_IEVENT = 32;
constexpr uint32_t CXM_COMMAND = 64;

// Commands, the id of a CXM_COMMAND message.
constexpr int32_t CXCMD_DISABLE = 15;
constexpr int32_t CXCMD_ENABLE = 17;
constexpr int32_t CXCMD_APPEAR = 19;
constexpr int32_t CXCMD_DISAPPEAR = 21;
constexpr int32_t CXCMD_KILL = 23;
constexpr int32_t CXCMD_UNIQUE = 25;

// CxBroker's error codes.
constexpr int32_t CBERR_OK = 0;
constexpr int32_t CBERR_SYSERR = 1;
constexpr int32_t CBERR_DUP = 2;
constexpr int32_t CBERR_VERSION = 3;

// CxObjError's bits.
constexpr int32_t COERR_ISNULL = 1;
constexpr int32_t COERR_NULLATTACH = 2;
constexpr int32_t COERR_BADFILTER = 4;
constexpr int32_t COERR_BADTYPE = 8;

// A new broker, inactive, or null (also when a unique broker of that name exists).
CxObj* CxBroker(const NewBroker* newBroker, int32_t* error);
CxObj* CreateCxObj(uint32_t type, const void* arg1, int32_t arg2);
// Attaches child at the end of headObject's list; a null child is recorded as an error.
void AttachCxObj(CxObj* headObject, CxObj* child);
// The errors accumulated on the object; 0 when all was made and attached.
int32_t CxObjError(CxObj* object);
// Switches the object on (true) or off; returns whether it was on before.
int32_t ActivateCxObj(CxObj* object, int32_t activate);
// Deletes the object and everything attached below it; a broker is removed from the exchange.
void DeleteCxObjAll(CxObj* object);

// A message from a broker's port: CXM_IEVENT or CXM_COMMAND, and its id (the sender's id, or
// the command).
uint32_t CxMsgType(const Message* cxMessage);
int32_t CxMsgID(const Message* cxMessage);

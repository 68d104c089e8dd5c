// The commodities objects of this process. A broker is a tree of objects here and a BrokerSlot
// in the machine: the tree lives in the process; the slot holds what other processes need (the
// name, the active flag, the hotkeys the tree publishes, and the queue of messages for it).
//
// Messages reach the program like this: the exchange (exchange.cpp, in whichever process sends
// an event or a command) queues them in the slot; GetMsg on the broker's port calls the refill
// hook below, which moves them into the port as CxMsg messages. Their reply port is a sink that
// frees them when the program answers them with ReplyMsg. The brokers that are registered and
// the sink are the context's (BrokerList in context.h).
#include "platform/commodities.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/context.h"
#include "platform/host/cx_registry.h"
#include "platform/host/input_description.h"
#include "platform/host/ports.h"

enum class CxKind : uint8_t { Broker, Filter, Sender, Translator };

struct CxObj {
  explicit CxObj(CxKind k) : kind(k) {}

  CxKind kind;
  int32_t error = 0;  // COERR_ bits
  bool active = true;
  CxObj* parent = nullptr;
  std::vector<std::unique_ptr<CxObj>> children;  // in the order attached

  // Broker: the context it is registered in (null once that context let it go), its slot in
  // the context's machine, and its port.
  host::Context* context = nullptr;
  int slot = -1;
  uint32_t serial = 0;
  MsgPort* port = nullptr;
  // Filter: the parsed description; an unparsable or absent one matches nothing.
  bool parsed = false;
  host::InputKey key;
  // Sender: the id of the messages it posts.
  int32_t id = 0;
  // Translator: true when it has no replacement events, so it ends the event.
  bool noEvents = true;
};

namespace {

struct CxMsg : Message {
  uint32_t type = 0;
  int32_t id = 0;
};

host::MachineHeader& HeaderOf(const CxObj& broker) {
  return broker.context->machine->header();
}

// The broker's slot, while it is still the one this broker registered. Registry lock held.
host::BrokerSlot* OwnSlot(host::MachineHeader& header, const CxObj& broker) {
  host::BrokerSlot& slot = header.brokers[broker.slot];
  const bool same = slot.used != 0 && slot.serial == broker.serial &&
                    slot.ownerPid == static_cast<int32_t>(getpid());
  return same ? &slot : nullptr;
}

// Moves the messages queued for the broker into its port.
void MoveQueuedMessages(CxObj& broker) {
  if (broker.context == nullptr) return;
  host::MachineHeader& header = HeaderOf(broker);
  host::BrokerMessage taken[host::kBrokerQueueLength];
  int count = 0;
  {
    host::RegistryGuard guard(header, broker.context->desktop);
    host::BrokerSlot* slot = OwnSlot(header, broker);
    if (slot == nullptr) return;
    while (slot->head != slot->tail && count < host::kBrokerQueueLength) {
      taken[count++] = slot->queue[slot->head++ % host::kBrokerQueueLength];
    }
  }
  for (int i = 0; i < count; ++i) {
    auto* message = new CxMsg();
    message->mn_ReplyPort = &broker.context->brokers.sink;
    message->mn_Length = sizeof(CxMsg);
    message->type = taken[i].type;
    message->id = taken[i].id;
    host::PutMsg(broker.port, message);
  }
}

// The port's refill context is the broker list of the context its brokers are registered in.
// Each pass of a program's main loop looks at its broker's port: there it also notices that its
// desktop has ended (desktop_watch.h).
void RefillBrokerPort(MsgPort* port, void* brokers) {
  host::CurrentContext().desktop.Check();
  for (CxObj* broker : static_cast<host::BrokerList*>(brokers)->live) {
    if (broker->port == port) MoveQueuedMessages(*broker);
  }
}

CxObj* RootOf(CxObj* object) {
  while (object->parent != nullptr) object = object->parent;
  return object;
}

// What one filter directly under the broker does with an event it matches: its objects see the
// event in the order attached, and a translator without events ends it.
host::Hotkey HotkeyOf(const CxObj& filter) {
  host::Hotkey hotkey;
  hotkey.used = 1;
  hotkey.key = filter.key;
  for (const auto& child : filter.children) {
    if (!child->active) continue;
    if (child->kind == CxKind::Sender && hotkey.post == 0) {
      hotkey.post = 1;
      hotkey.id = child->id;
    } else if (child->kind == CxKind::Translator && child->noEvents) {
      hotkey.swallow = 1;
      break;
    }
  }
  return hotkey;
}

// Writes the hotkeys of the broker's tree into its slot.
void PublishHotkeys(CxObj* anyObject) {
  CxObj* broker = RootOf(anyObject);
  if (broker->kind != CxKind::Broker || broker->context == nullptr) return;
  host::Hotkey hotkeys[host::kMaxHotkeys] = {};
  int count = 0;
  for (const auto& child : broker->children) {
    if (child->kind == CxKind::Filter && child->active && child->parsed &&
        count < host::kMaxHotkeys) {
      hotkeys[count++] = HotkeyOf(*child);
    }
  }
  host::MachineHeader& header = HeaderOf(*broker);
  host::RegistryGuard guard(header, broker->context->desktop);
  host::BrokerSlot* slot = OwnSlot(header, *broker);
  if (slot != nullptr) std::copy(std::begin(hotkeys), std::end(hotkeys), slot->hotkeys);
}

// Takes the object out of its parent's list; the caller owns it afterwards.
std::unique_ptr<CxObj> Detach(CxObj* object) {
  CxObj* parent = object->parent;
  auto& siblings = parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [object](const std::unique_ptr<CxObj>& c) { return c.get() == object; });
  std::unique_ptr<CxObj> owned = std::move(*it);
  siblings.erase(it);
  object->parent = nullptr;
  PublishHotkeys(parent);
  return owned;
}

bool IsAncestorOrSelf(const CxObj* candidate, const CxObj* object) {
  for (; object != nullptr; object = object->parent) {
    if (object == candidate) return true;
  }
  return false;
}

// Frees the broker's slot, if it still has it, and stops its port from being refilled for it.
void LetGo(CxObj& broker) {
  {
    host::MachineHeader& header = HeaderOf(broker);
    host::RegistryGuard guard(header, broker.context->desktop);
    if (host::BrokerSlot* slot = OwnSlot(header, broker)) host::FreeBrokerSlot(*slot);
  }
  auto& live = broker.context->brokers.live;
  live.erase(std::remove(live.begin(), live.end(), &broker), live.end());
  const bool portShared = std::any_of(
      live.begin(), live.end(), [&broker](CxObj* other) { return other->port == broker.port; });
  if (!portShared && broker.port->refill == &RefillBrokerPort) {
    broker.port->refill = nullptr;
    broker.port->refillContext = nullptr;
  }
  broker.context = nullptr;
}

// Leaves the exchange: what is still queued goes into the port first, so that the owner's
// final drain of its port sees it; then the broker is let go.
void Unregister(CxObj& broker) {
  if (broker.context == nullptr) return;
  MoveQueuedMessages(broker);
  LetGo(broker);
}

void SetError(int32_t* error, int32_t value) {
  if (error != nullptr) *error = value;
}

bool SameName(const char* slotName, const char* name) {
  char wanted[host::kNameLength];
  host::CopyName(wanted, host::kNameLength, name);
  // The slot's name is read within its field: another process may have left it unterminated.
  return std::strncmp(slotName, wanted, host::kNameLength) == 0;
}

// Registers a new broker slot, or says why not. Registry lock held.
int32_t Register(host::MachineHeader& header, const NewBroker& newBroker, CxObj& broker) {
  host::RemoveDeadBrokers(header);
  for (host::BrokerSlot& existing : header.brokers) {
    if (existing.used == 0 || !SameName(existing.name, newBroker.nb_Name)) continue;
    if ((newBroker.nb_Unique & NBU_UNIQUE) == 0) break;
    if ((newBroker.nb_Unique & NBU_NOTIFY) != 0) {
      host::PostBrokerMessage(existing, CXM_COMMAND, CXCMD_UNIQUE);
    }
    return CBERR_DUP;
  }
  for (int i = 0; i < host::kMaxBrokers; ++i) {
    host::BrokerSlot& slot = header.brokers[i];
    if (slot.used != 0) continue;
    host::FreeBrokerSlot(slot);
    slot.used = 1;
    slot.pri = newBroker.nb_Pri;
    slot.ownerPid = static_cast<int32_t>(getpid());
    slot.serial = header.nextSerial++;
    host::CopyName(slot.name, host::kNameLength, newBroker.nb_Name);
    host::CopyName(slot.title, host::kTextLength, newBroker.nb_Title);
    host::CopyName(slot.descr, host::kTextLength, newBroker.nb_Descr);
    broker.slot = i;
    broker.serial = slot.serial;
    return CBERR_OK;
  }
  return CBERR_SYSERR;
}

}  // namespace

namespace host {

void FreeBrokerMessage(MsgPort* /*port*/, Message* message) {
  delete static_cast<CxMsg*>(message);
}

void UnregisterBrokers(Context& context) {
  while (!context.brokers.live.empty()) LetGo(*context.brokers.live.back());
}

}  // namespace host

CxObj* CxBroker(const NewBroker* newBroker, int32_t* error) {
  host::Context& context = host::CurrentContext();
  const bool usable =
      newBroker != nullptr && newBroker->nb_Port != nullptr && newBroker->nb_Name != nullptr;
  // A port fed by something else cannot take a broker's messages as well.
  if (!usable ||
      (newBroker->nb_Port->refill != nullptr && newBroker->nb_Port->refill != &RefillBrokerPort)) {
    SetError(error, CBERR_SYSERR);
    return nullptr;
  }
  auto broker = std::make_unique<CxObj>(CxKind::Broker);
  broker->port = newBroker->nb_Port;
  broker->active = false;
  host::MachineHeader& header = context.machine->header();
  int32_t result = CBERR_OK;
  {
    host::RegistryGuard guard(header, context.desktop);
    result = Register(header, *newBroker, *broker);
  }
  SetError(error, result);
  if (result != CBERR_OK) return nullptr;
  broker->context = &context;
  newBroker->nb_Port->refill = &RefillBrokerPort;
  newBroker->nb_Port->refillContext = &context.brokers;
  context.brokers.live.push_back(broker.get());
  return broker.release();
}

CxObj* CreateCxObj(uint32_t type, const void* arg1, int32_t arg2) {
  std::unique_ptr<CxObj> object;
  switch (type) {
    case CX_FILTER:
      object = std::make_unique<CxObj>(CxKind::Filter);
      if (arg1 != nullptr) {
        object->parsed = host::ParseInputDescription(static_cast<const char*>(arg1), &object->key);
        if (!object->parsed) object->error |= COERR_BADFILTER;
      }
      break;
    case CX_SEND:
      // Its events go to the broker's port, the one the programs pass here as well.
      object = std::make_unique<CxObj>(CxKind::Sender);
      object->id = arg2;
      break;
    case CX_TRANSLATE:
      // Replacement events are not played: such a translator lets the event pass.
      object = std::make_unique<CxObj>(CxKind::Translator);
      object->noEvents = arg1 == nullptr;
      break;
    default:
      return nullptr;
  }
  return object.release();
}

void AttachCxObj(CxObj* headObject, CxObj* child) {
  if (headObject == nullptr) return;  // the child stays its maker's, to delete
  if (child == nullptr) {
    headObject->error |= COERR_NULLATTACH;
    return;
  }
  if (child->kind == CxKind::Broker || IsAncestorOrSelf(child, headObject)) {
    headObject->error |= COERR_BADTYPE;
    return;
  }
  std::unique_ptr<CxObj> owned =
      child->parent != nullptr ? Detach(child) : std::unique_ptr<CxObj>(child);
  owned->parent = headObject;
  headObject->children.push_back(std::move(owned));
  PublishHotkeys(headObject);
}

int32_t CxObjError(CxObj* object) {
  return object == nullptr ? COERR_ISNULL : object->error;
}

int32_t ActivateCxObj(CxObj* object, int32_t activate) {
  if (object == nullptr) return 0;
  bool wasActive = object->active;
  object->active = activate != 0;
  if (object->kind != CxKind::Broker) {
    PublishHotkeys(object);
    return wasActive ? 1 : 0;
  }
  if (object->context != nullptr) {
    host::MachineHeader& header = HeaderOf(*object);
    host::RegistryGuard guard(header, object->context->desktop);
    if (host::BrokerSlot* slot = OwnSlot(header, *object)) {
      wasActive = slot->active != 0;
      slot->active = object->active ? 1 : 0;
    }
  }
  return wasActive ? 1 : 0;
}

void DeleteCxObjAll(CxObj* object) {
  if (object == nullptr) return;
  std::unique_ptr<CxObj> owned =
      object->parent != nullptr ? Detach(object) : std::unique_ptr<CxObj>(object);
  if (owned->kind == CxKind::Broker) Unregister(*owned);
}

uint32_t CxMsgType(const Message* cxMessage) {
  return cxMessage == nullptr ? 0 : static_cast<const CxMsg*>(cxMessage)->type;
}

int32_t CxMsgID(const Message* cxMessage) {
  return cxMessage == nullptr ? 0 : static_cast<const CxMsg*>(cxMessage)->id;
}

// The requester. A program's EasyRequestArgs puts it into a slot of the machine and waits there
// until the desktop (a click, or `workbench requester answer`) answers it. It does so through a
// hook, which unit tests replace to record the requester and answer it at once.
#include <unistd.h>

#include <cstring>

#include "platform/host/context.h"
#include "platform/host/kernel.h"
#include "platform/host/machine.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"
#include "platform/host/service_hooks.h"
#include "platform/intuition.h"

namespace host {
namespace {

constexpr uint64_t kPollMicroseconds = 20000;

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text != nullptr) std::strncpy(field, text, N - 1);
}

// Puts the requester into a free slot; null when every slot is taken.
RequesterSlot* OpenRequester(MachineHeader& header, const EasyStruct& easyStruct,
                             uint32_t* serial) {
  RegistryGuard guard(header);
  for (RequesterSlot& slot : header.requesters) {
    if (slot.state != RequesterState::Free) continue;
    CopyText(slot.title, easyStruct.es_Title);
    CopyText(slot.text, easyStruct.es_TextFormat);
    CopyText(slot.gadgets, easyStruct.es_GadgetFormat);
    slot.ownerPid = static_cast<int32_t>(getpid());
    slot.answer = 0;
    slot.serial = *serial = header.nextSerial++;
    slot.state = RequesterState::Open;
    return &slot;
  }
  return nullptr;
}

// Whether the wait is over without an answer: the desktop quits, or (where no watch ends the
// program with its desktop) it has ended.
bool DesktopGone(const Context& context) {
  const MachineHeader& header = context.machine->header();
  return header.quitting.load() != 0 || (!context.desktop.armed() && !DesktopAlive(header));
}

// Waits for the answer; 0 when the desktop quits.
int32_t AwaitAnswer(Context& context, RequesterSlot* slot, uint32_t serial) {
  MachineHeader& header = context.machine->header();
  for (;;) {
    {
      RegistryGuard guard(header);
      if (slot->serial != serial) return 0;  // the desktop reclaimed it
      if (slot->state == RequesterState::Answered || DesktopGone(context)) {
        const int32_t answer = slot->state == RequesterState::Answered ? slot->answer : 0;
        *slot = RequesterSlot{};
        return answer;
      }
    }
    context.desktop.Sleep(kPollMicroseconds);
  }
}

}  // namespace

int32_t AwaitDesktopAnswer(Context& context, const EasyStruct& easyStruct) {
  uint32_t serial = 0;
  RequesterSlot* slot = OpenRequester(context.machine->header(), easyStruct, &serial);
  if (slot == nullptr) return 0;
  return AwaitAnswer(context, slot, serial);
}

int32_t RequesterButtonCount(const char* gadgets) {
  int32_t count = 1;
  for (const char* c = gadgets; c != nullptr && *c != '\0'; ++c) count += *c == '|' ? 1 : 0;
  return count;
}

int32_t RequesterButtonResult(const char* gadgets, int32_t index) {
  const int32_t count = RequesterButtonCount(gadgets);
  if (index < 0) index = 0;
  return index >= count - 1 ? 0 : index + 1;
}

}  // namespace host

int32_t EasyRequestArgs(Window* /*window*/, const EasyStruct* easyStruct, uint32_t* /*idcmp*/,
                        const void* /*args*/) {
  if (easyStruct == nullptr) return 0;
  return host::hooks::EasyRequest(host::CurrentContext(), *easyStruct);
}

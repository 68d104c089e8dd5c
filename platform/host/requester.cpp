// The requester. A program's EasyRequestArgs puts it into a slot of the machine and waits there
// until the desktop (a click, or `workbench requester answer`) answers it. It does so through a
// hook, which unit tests replace to record the requester and answer it at once.
#include <unistd.h>

#include <algorithm>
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
RequesterSlot* OpenRequester(Context& context, const EasyStruct& easyStruct, uint32_t* serial) {
  MachineHeader& header = context.machine->header();
  RegistryGuard guard(header, context.desktop);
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
  return header.quitting.load() != 0 ||
         (!context.desktop.armed() && !context.machine->DesktopRuns());
}

// Waits for the answer; 0 when the desktop quits.
int32_t AwaitAnswer(Context& context, RequesterSlot* slot, uint32_t serial) {
  MachineHeader& header = context.machine->header();
  for (;;) {
    {
      RegistryGuard guard(header, context.desktop);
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
  RequesterSlot* slot = OpenRequester(context, easyStruct, &serial);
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

namespace {

RequesterView ViewOf(const RequesterSlot& slot) {
  return {slot.serial, slot.ownerPid, FieldText(slot.title), FieldText(slot.text),
          FieldText(slot.gadgets)};
}

// The oldest open requester's slot. Registry lock held.
RequesterSlot* OldestSlot(MachineHeader& header) {
  RequesterSlot* oldest = nullptr;
  for (RequesterSlot& slot : header.requesters) {
    if (slot.state == RequesterState::Open && (oldest == nullptr || slot.serial < oldest->serial)) {
      oldest = &slot;
    }
  }
  return oldest;
}

}  // namespace

bool OpenRequesters(MachineHeader& header, std::vector<RequesterView>* open, std::string* error) {
  open->clear();
  {
    const RegistryGuard guard(header);
    if (!guard.Held(error)) return false;
    for (const RequesterSlot& slot : header.requesters) {
      if (slot.state == RequesterState::Open) open->push_back(ViewOf(slot));
    }
  }
  std::stable_sort(open->begin(), open->end(),
                   [](const auto& a, const auto& b) { return a.serial < b.serial; });
  return true;
}

bool OldestRequester(MachineHeader& header, std::optional<RequesterView>* oldest,
                     std::string* error) {
  oldest->reset();
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  if (const RequesterSlot* slot = OldestSlot(header)) *oldest = ViewOf(*slot);
  return true;
}

bool AnswerRequester(MachineHeader& header, uint32_t serial, int32_t answer, std::string* error) {
  const RegistryGuard guard(header);
  if (!guard.Held(error)) return false;
  for (RequesterSlot& slot : header.requesters) {
    if (slot.state == RequesterState::Open && slot.serial == serial) {
      slot.answer = answer;
      slot.state = RequesterState::Answered;
    }
  }
  return true;
}

bool AnswerOldestRequester(MachineHeader& header, long button, std::string* refusal) {
  const RegistryGuard guard(header);
  if (!guard.Held(refusal)) return false;
  RequesterSlot* oldest = OldestSlot(header);
  if (oldest == nullptr) {
    *refusal = "no requester is open";
    return false;
  }
  const std::string gadgets = FieldText(oldest->gadgets);
  const int32_t buttons = RequesterButtonCount(gadgets.c_str());
  if (button > buttons) {
    *refusal = "the requester has " + std::to_string(buttons) + " button(s)";
    return false;
  }
  oldest->answer = RequesterButtonResult(
      gadgets.c_str(), button < 0 ? buttons - 1 : static_cast<int32_t>(button - 1));
  oldest->state = RequesterState::Answered;
  return true;
}

}  // namespace host

int32_t EasyRequestArgs(Window* /*window*/, const EasyStruct* easyStruct, uint32_t* /*idcmp*/,
                        const void* /*args*/) {
  if (easyStruct == nullptr) return 0;
  return host::hooks::EasyRequest(host::CurrentContext(), *easyStruct);
}

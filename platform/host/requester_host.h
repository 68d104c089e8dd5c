// Requesters as the desktop and `workbench requester` see them, and the wait of a program's
// requester for the desktop's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/intuition.h"

namespace host {

struct Context;

// Puts the requester into a free slot of the context's machine and waits until the desktop
// answers it; 0 when every slot is taken, or when the desktop quits first. A desktop that ends
// meanwhile ends the program (desktop_watch.h), or, unwatched, the wait with 0.
int32_t AwaitDesktopAnswer(Context& context, const EasyStruct& easyStruct);

// The number of buttons in a gadget text ("Yes|No" has two; an empty text still shows one).
int32_t RequesterButtonCount(const char* gadgets);
// What EasyRequestArgs returns for the button at index (0 the leftmost): the leftmost is 1,
// the next 2, ..., the rightmost 0. An index past the last counts as the rightmost.
int32_t RequesterButtonResult(const char* gadgets, int32_t index);

// An open requester as copied out of the table.
struct RequesterView {
  uint32_t serial = 0;
  int32_t ownerPid = 0;
  std::string title;
  std::string text;
  std::string gadgets;
};

// The open requesters, oldest first, copied under the registry lock; false, with *error naming
// the lock's holder, when it could not be had in time.
bool OpenRequesters(MachineHeader& header, std::vector<RequesterView>* open, std::string* error);
// The oldest open requester (none: nullopt), the same way.
bool OldestRequester(MachineHeader& header, std::optional<RequesterView>* oldest,
                     std::string* error);
// Answers the open requester of that serial with a button's result (RequesterButtonResult);
// false, with *error, when the lock could not be had. One answered or gone meanwhile is left.
bool AnswerRequester(MachineHeader& header, uint32_t serial, int32_t answer, std::string* error);
// Answers the oldest open requester with button (1 the leftmost; -1: the rightmost, the only
// one or the one that declines); false with a one-line refusal when none is open, it has fewer
// buttons, or the lock could not be had.
bool AnswerOldestRequester(MachineHeader& header, long button, std::string* refusal);

}  // namespace host

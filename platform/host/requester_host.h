// Requesters as the desktop and `workbench requester` see them, and the wait of a program's
// requester for the desktop's answer.
#pragma once

#include <cstdint>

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

}  // namespace host

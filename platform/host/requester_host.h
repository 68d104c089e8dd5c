// Requesters as the desktop and `workbench requester` see them.
#pragma once

#include <cstdint>

namespace host {

// The number of buttons in a gadget text ("Yes|No" has two; an empty text still shows one).
int32_t RequesterButtonCount(const char* gadgets);
// What EasyRequestArgs returns for the button at index (0 the leftmost): the leftmost is 1,
// the next 2, ..., the rightmost 0. An index past the last counts as the rightmost.
int32_t RequesterButtonResult(const char* gadgets, int32_t index);

}  // namespace host

// Input descriptions: the texts that name a hotkey, such as "control alt w" or
// "rawkey lshift f1 upstroke".
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

namespace host {

// Qualifier bits of an InputKey.
constexpr uint16_t QUALIFIER_LSHIFT = 1 << 0;
constexpr uint16_t QUALIFIER_RSHIFT = 1 << 1;
constexpr uint16_t QUALIFIER_CAPSLOCK = 1 << 2;
constexpr uint16_t QUALIFIER_CONTROL = 1 << 3;
constexpr uint16_t QUALIFIER_LALT = 1 << 4;
constexpr uint16_t QUALIFIER_RALT = 1 << 5;
constexpr uint16_t QUALIFIER_LCOMMAND = 1 << 6;
constexpr uint16_t QUALIFIER_RCOMMAND = 1 << 7;
constexpr uint16_t QUALIFIER_NUMERICPAD = 1 << 8;
constexpr uint16_t QUALIFIER_REPEAT = 1 << 9;
// "shift" and "alt" name either side. A hotkey with one of these and neither side bit set
// matches an event with the left, the right or both keys of that pair held; an event with one
// of these (typed from a description) holds the left key.
constexpr uint16_t QUALIFIER_EITHER_SHIFT = 1 << 10;
constexpr uint16_t QUALIFIER_EITHER_ALT = 1 << 11;

// Parses text (case-insensitive); false when it is not a valid description.
bool ParseInputDescription(const char* text, InputKey* key);
// The raw key code of a key name ("a", "f1", "space", ...); false for an unknown name.
bool KeyCodeForName(const char* name, uint16_t* code);
// The name of a raw key code, as a description writes it; null for a code without one.
const char* KeyNameForCode(uint16_t code);
// A description that parses to key: its qualifiers, then its key ("control alt f").
std::string DescribeInputKey(const InputKey& key);
// Whether an event matches a hotkey.
bool MatchesHotkey(const InputKey& hotkey, const InputKey& event);

}  // namespace host

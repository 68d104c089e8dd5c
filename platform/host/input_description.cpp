// Input descriptions: words separated by blanks, case-insensitive. An optional class word
// "rawkey" comes first; then qualifiers and "upstroke" in any order, and exactly one key.
#include "platform/host/input_description.h"

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace host {
namespace {

struct NamedValue {
  std::string_view name;
  uint16_t value;
};

// Raw key codes of this desktop's keyboard. Letters and digits use their upper-case ASCII
// codes; the other keys sit above 0x80 or on their control codes.
constexpr NamedValue kKeys[] = {
    // name         code
    {"a", 0x41},     {"b", 0x42},         {"c", 0x43},     {"d", 0x44},      {"e", 0x45},
    {"f", 0x46},     {"g", 0x47},         {"h", 0x48},     {"i", 0x49},      {"j", 0x4A},
    {"k", 0x4B},     {"l", 0x4C},         {"m", 0x4D},     {"n", 0x4E},      {"o", 0x4F},
    {"p", 0x50},     {"q", 0x51},         {"r", 0x52},     {"s", 0x53},      {"t", 0x54},
    {"u", 0x55},     {"v", 0x56},         {"w", 0x57},     {"x", 0x58},      {"y", 0x59},
    {"z", 0x5A},     {"0", 0x30},         {"1", 0x31},     {"2", 0x32},      {"3", 0x33},
    {"4", 0x34},     {"5", 0x35},         {"6", 0x36},     {"7", 0x37},      {"8", 0x38},
    {"9", 0x39},     {"f1", 0x81},        {"f2", 0x82},    {"f3", 0x83},     {"f4", 0x84},
    {"f5", 0x85},    {"f6", 0x86},        {"f7", 0x87},    {"f8", 0x88},     {"f9", 0x89},
    {"f10", 0x8A},   {"esc", 0x1B},       {"tab", 0x09},   {"return", 0x0D}, {"enter", 0x8D},
    {"space", 0x20}, {"backspace", 0x08}, {"del", 0x7F},   {"help", 0x90},   {"up", 0x91},
    {"down", 0x92},  {"left", 0x93},      {"right", 0x94},
};

constexpr NamedValue kQualifiers[] = {
    // name          bits
    {"lshift", QUALIFIER_LSHIFT},
    {"rshift", QUALIFIER_RSHIFT},
    {"shift", QUALIFIER_EITHER_SHIFT},
    {"capslock", QUALIFIER_CAPSLOCK},
    {"caps", QUALIFIER_CAPSLOCK},
    {"control", QUALIFIER_CONTROL},
    {"ctrl", QUALIFIER_CONTROL},
    {"lalt", QUALIFIER_LALT},
    {"ralt", QUALIFIER_RALT},
    {"alt", QUALIFIER_EITHER_ALT},
    {"lcommand", QUALIFIER_LCOMMAND},
    {"rcommand", QUALIFIER_RCOMMAND},
    {"numericpad", QUALIFIER_NUMERICPAD},
    {"repeat", QUALIFIER_REPEAT},
};

bool SameWord(std::string_view word, std::string_view name) {
  return word.size() == name.size() && strncasecmp(word.data(), name.data(), word.size()) == 0;
}

template <size_t N>
const NamedValue* Find(const NamedValue (&table)[N], std::string_view word) {
  for (const NamedValue& entry : table) {
    if (SameWord(word, entry.name)) return &entry;
  }
  return nullptr;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A pair of side bits with a word meaning either side: named sides must match exactly; with
// only the either-word, one side or both will do; with neither, no side may be held.
bool PairMatches(uint16_t hotkey, uint16_t event, uint16_t sides, uint16_t either) {
  const uint16_t wanted = hotkey & sides;
  const uint16_t held = event & sides;
  if (wanted != 0) return held == wanted;
  if ((hotkey & either) != 0) return held != 0;
  return held == 0;
}

// An event typed from a description ("workbench key shift a") holds the left key of a pair
// the description names without a side.
uint16_t EventQualifiers(uint16_t qualifiers) {
  constexpr uint16_t kShifts = QUALIFIER_LSHIFT | QUALIFIER_RSHIFT;
  constexpr uint16_t kAlts = QUALIFIER_LALT | QUALIFIER_RALT;
  if ((qualifiers & QUALIFIER_EITHER_SHIFT) != 0 && (qualifiers & kShifts) == 0) {
    qualifiers |= QUALIFIER_LSHIFT;
  }
  if ((qualifiers & QUALIFIER_EITHER_ALT) != 0 && (qualifiers & kAlts) == 0) {
    qualifiers |= QUALIFIER_LALT;
  }
  return qualifiers;
}

}  // namespace

bool ParseInputDescription(const char* text, InputKey* key) {
  if (text == nullptr) return false;
  InputKey parsed;
  bool haveKey = false;
  bool firstWord = true;
  const char* p = text;
  while (true) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    const std::string_view word(start, static_cast<size_t>(p - start));
    const bool wasFirst = firstWord;
    firstWord = false;
    if (const NamedValue* qualifier = Find(kQualifiers, word)) {
      parsed.qualifiers |= qualifier->value;
    } else if (SameWord(word, "upstroke")) {
      parsed.upstroke = 1;
    } else if (SameWord(word, "rawkey")) {
      if (!wasFirst) return false;
    } else if (const NamedValue* keyName = Find(kKeys, word)) {
      if (haveKey) return false;
      parsed.code = keyName->value;
      haveKey = true;
    } else {
      return false;
    }
  }
  if (!haveKey) return false;
  if (key != nullptr) *key = parsed;
  return true;
}

bool KeyCodeForName(const char* name, uint16_t* code) {
  if (name == nullptr) return false;
  const NamedValue* keyName = Find(kKeys, name);
  if (keyName == nullptr) return false;
  if (code != nullptr) *code = keyName->value;
  return true;
}

const char* KeyNameForCode(uint16_t code) {
  for (const NamedValue& entry : kKeys) {
    if (entry.value == code) return entry.name.data();
  }
  return nullptr;
}

std::string DescribeInputKey(const InputKey& key) {
  std::string text;
  uint16_t named = 0;
  for (const NamedValue& qualifier : kQualifiers) {
    // "caps" and "ctrl" repeat the bits of the words before them.
    if ((key.qualifiers & qualifier.value) == 0 || (named & qualifier.value) != 0) continue;
    named |= qualifier.value;
    text.append(qualifier.name).push_back(' ');
  }
  if (key.upstroke != 0) text += "upstroke ";
  const char* name = KeyNameForCode(key.code);
  return text + (name != nullptr ? name : "rawkey");
}

bool MatchesHotkey(const InputKey& hotkey, const InputKey& event) {
  if (hotkey.code != event.code || hotkey.upstroke != event.upstroke) return false;
  const uint16_t h = hotkey.qualifiers;
  const uint16_t e = EventQualifiers(event.qualifiers);
  constexpr uint16_t kExact = QUALIFIER_CAPSLOCK | QUALIFIER_CONTROL | QUALIFIER_LCOMMAND |
                              QUALIFIER_RCOMMAND | QUALIFIER_NUMERICPAD;
  if ((h & kExact) != (e & kExact)) return false;
  if (!PairMatches(h, e, QUALIFIER_LSHIFT | QUALIFIER_RSHIFT, QUALIFIER_EITHER_SHIFT)) {
    return false;
  }
  if (!PairMatches(h, e, QUALIFIER_LALT | QUALIFIER_RALT, QUALIFIER_EITHER_ALT)) return false;
  return (h & QUALIFIER_REPEAT) == 0 || (e & QUALIFIER_REPEAT) != 0;
}

}  // namespace host

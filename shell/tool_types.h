// Tool types: the table of a program's keys, the rules that turn an icon's value texts into
// ToolSettings fields, and ReadToolSettings, which reads the program's own icon once.
//
// Each program's table (velmora_identity.cpp, frissel_identity.cpp) is the one place a key's
// name, rule, range and meaning are written; its default is the field's value in a fresh
// ToolSettings. The build's icons, the README's option tables and the manual pages are made
// from these tables (tool_type_docs.h).
#pragma once

#include <cstdint>
#include <variant>

#include "shell/program.h"
#include "shell/tool_settings.h"

// How a key's value text becomes its field.
enum class ToolRule : uint8_t {
  LowBits,   // the number; the field keeps its low 8 bits, read with the field's signedness
  Clamp,     // the number clamped to bounds
  Whole,     // the 32-bit number unchanged
  Switch,    // on unless the value is "no" (any letter case); an absent key keeps the default
  Text,      // copied and terminated, cut to 511 characters
  Priority,  // the number clamped to bounds becomes the own task's priority at once; no field
};

struct ToolBounds {
  int32_t low;
  int32_t high;
};

// The ToolSettings field a key writes; std::monostate for TOOLPRI, which has none.
using ToolField =
    std::variant<std::monostate, uint8_t ToolSettings::*, int8_t ToolSettings::*,
                 uint16_t ToolSettings::*, int16_t ToolSettings::*, int32_t ToolSettings::*,
                 char (ToolSettings::*)[sizeof(ToolSettings::CX_POPKEY)]>;

struct ToolKey {
  const char* key;
  ToolRule rule;
  ToolBounds bounds;  // Clamp and Priority only
  ToolField field;
  const char* meaning;              // what the option does, for the user
  const char* buildIcon = nullptr;  // the build's icon enables the key with this value; null:
                                    // the icon shows the default as a disabled entry
};

// The rows both programs' tables hold alike, each in its place in the program's order.
// clang-format off
inline constexpr ToolKey kCxPriorityKey = {"CX_PRIORITY", ToolRule::LowBits, {},
    &ToolSettings::CX_PRIORITY, "priority of the program's broker in the Exchange"};
inline constexpr ToolKey kBgColorKey = {"BG_COLOR", ToolRule::LowBits, {}, &ToolSettings::BG_COLOR,
    "0 or more: the pen taken as the background; negative: the background pen is detected"};
inline constexpr ToolKey kDoNotLockKey = {"DONOTLOCK", ToolRule::Switch, {},
    &ToolSettings::DONOTLOCK, "no layer-info lock around pixel access"};
inline constexpr ToolKey kToolPriKey = {"TOOLPRI", ToolRule::Priority, {-127, 127},
    std::monostate{}, "when present, the program's task priority, set at start; when absent, "
    "the priority it was started with is kept"};
// clang-format on

// The value's leading decimal integer: leading blanks skipped, an optional sign, the digits up
// to the first other character; 0 when the text does not begin that way. A number beyond the
// 32-bit range saturates to INT32_MIN or INT32_MAX before the key's rule applies.
int32_t ReadToolNumber(const char* text);

// Applies one key's rule to its value text (never null: an absent key is not applied).
void ApplyToolType(ToolSettings& settings, const ToolKey& key, const char* value);

// Reads the icon "PROGDIR:<task name>" and applies every key of the program's table in order;
// TOOLPRI sets the own task's priority at once. No icon: every field keeps its value.
void ReadToolSettings(ToolSettings& settings, const ProgramIdentity& identity);

// The tool type keys each program of this build reads, and how it reads their values, from the
// lists the build makes of the programs' tables: what `workbench icon set` and the Information
// window check a setting for the programs' own icons against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The programs of this build, in the order of their lists: "velmora", "frissel".
std::vector<std::string> ProgramNames();
// Whether name is one of them.
bool IsProgramName(std::string_view name);

// How a program reads one key.
struct ProgramKey {
  std::string name;  // as the table writes it: "FRAMES"
  std::string kind;  // "number", "switch" or "text"
  std::string rule;  // numbers: "clamp", "low" (the low bits), "whole"
  int32_t low = 0;   // clamp: the bounds; low: the field's range
  int32_t high = 0;
  std::string defaultValue;  // as the user writes it; "" when there is none (TOOLPRI)
};

// The keys program reads, in its order; empty for a program this build does not know.
std::vector<ProgramKey> KeysOf(std::string_view program);
// The key of that name (any letter case) that program reads, or nullopt.
std::optional<ProgramKey> FindKey(std::string_view program, std::string_view key);

// Why KEY or KEY=VALUE in program's icon would not do what it says, or "" when it would: a
// key the program does not read, or a number key whose value does not begin with a number
// (the program would read 0). "" also for a program this build does not know.
std::string SettingMistake(std::string_view program, std::string_view setting);

// The number program uses for a number key's KEY=VALUE when that differs from what the value
// says (a clamped or cut value): "200" for FRAMES=999; "" when the value is used as written,
// or for a setting that is no number or of a program this build does not know.
std::string UsedValue(std::string_view program, std::string_view setting);
// The note `icon set` gives for such a setting: "FRAMES=999: velmora uses 200 (1 to 200)";
// "" when it is used as written.
std::string UsedValueNote(std::string_view program, std::string_view setting);

}  // namespace desktop

// The tool type keys each program of this build reads, and how it reads their values, from the
// lists the build makes of the programs' tables: what `workbench icon set` checks a setting
// for the programs' own icons against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The programs of this build, in the order of their lists: "velmora", "frissel".
std::vector<std::string> ProgramNames();
// Whether name is one of them.
bool IsProgramName(std::string_view name);

// Why KEY or KEY=VALUE in program's icon would not do what it says, or "" when it would: a
// key the program does not read, a number key whose value does not begin with a number (the
// program would read 0), or a CX_POPKEY that is no hotkey (the program would end). "" also for
// a program this build does not know.
std::string SettingMistake(std::string_view program, std::string_view setting);

}  // namespace desktop

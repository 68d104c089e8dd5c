// Texts made from a program's tool type table: the entries of the icon the build makes, the
// README's option table and the manual page's list. A key's default is its field's value in a
// fresh ToolSettings (CX_POPKEY: kDefaultPopKey), so that no default is written twice. The
// programs do not use this; the build's generator (tool_type_docs_main.cpp) and tests do.
#pragma once

#include <string>

#include "shell/program.h"
#include "shell/tool_types.h"

// The default as the user writes it: "0", "-1", "off", "control alt w"; empty for TOOLPRI,
// whose absence keeps the priority the program was started with.
std::string ToolDefault(const ToolKey& key);
// How a value is read: "0 to 9, clamped", "-128 to 127, low 8 bits", "switch", ...
std::string ToolRange(const ToolKey& key);
// The key's entry in the build's icon: its default disabled, "(WARP=5)", or the build's own
// setting enabled, "CX_POPKEY=control alt s".
std::string BuildIconEntry(const ToolKey& key);

// The build icon's tool type list for `workbench icon create --tooltypes`: a comment naming its
// source, then one entry a line.
std::string BuildIconToolTypes(const ProgramIdentity& identity);
// The keys and how each value is read, for tools that check a setting before writing it: a
// comment, then one key a line: its name, its kind ("number", "switch" or "text"), how a number
// is read ("clamp LOW HIGH", "low LOW HIGH" for the low bits of a field of that range, "whole";
// "switch" and "text" for the others) and its default as the user writes it, if it has one:
// "FRAMES number clamp 1 200 20", "CX_POPKEY text text control alt w".
std::string KeyKindList(const ProgramIdentity& identity);
// The README's option table, in Markdown, ending in a newline.
std::string MarkdownToolTable(const ProgramIdentity& identity);
// The manual page's list of tool types, in man(7) macros.
std::string ManToolList(const ProgramIdentity& identity);

// The identity whose name equals name without regard to letter case, or null.
const ProgramIdentity* FindProgramIdentity(const std::string& name);

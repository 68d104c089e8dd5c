// The two programs' constant identities: name, version tag, broker texts, whether the program
// needs its own timer request, and the order in which its tool type keys are read.
//
// Each identity is defined in its own file, so a program's image holds its own version tag and
// not the other program's.
#pragma once

#include "shell/program.h"

extern const ProgramIdentity kVelmoraIdentity;
extern const ProgramIdentity kFrisselIdentity;

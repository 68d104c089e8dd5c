// (to be written)
#include "desktop/commands.h"
#include <cstdio>
// Refuses every icon command with status 1, whatever its arguments.
int RunIconCommand(const Arguments&) { std::fprintf(stderr, "workbench icon: not built yet\n"); return 1; }

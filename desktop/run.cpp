// (to be written)
#include "desktop/commands.h"
#include <cstdio>
int RunDesktop(const Arguments&) { std::fprintf(stderr, "workbench run: not built yet\n"); return 1; }

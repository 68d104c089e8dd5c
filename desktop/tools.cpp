// (to be written)
#include "desktop/commands.h"
#include <cstdio>
namespace {
// Writes to stderr, so stdout stays empty, and returns 1, which each command below passes on
// without looking at its arguments.
int NotYet() { std::fprintf(stderr, "workbench: not built yet\n"); return 1; }
}
int RunExchangeCommand(const Arguments&) { return NotYet(); }
int RunKeyCommand(const Arguments&) { return NotYet(); }
int RunWindowCommand(const Arguments&) { return NotYet(); }
int RunScreenshotCommand(const Arguments&) { return NotYet(); }
int RunRecordCommand(const Arguments&) { return NotYet(); }
int RunRequesterCommand(const Arguments&) { return NotYet(); }
int RunQuitCommand(const Arguments&) { return NotYet(); }

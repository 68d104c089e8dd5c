// workbench: the host desktop on which the programs run, and the tools that act on a running
// desktop. `run` creates the machine (platform/host/machine.h), draws the Workbench screen and
// shows it; every other subcommand attaches to the desktop named by WORKBENCH and acts on it.
// Start reading at run.cpp.
#include <cstdio>
#include <cstring>

#include "desktop/commands.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(const Arguments& args);
  const char* usage;
};

// name          handler               usage
constexpr Subcommand kSubcommands[] = {
    {"run", RunDesktop,
     "run [--headless] [--size WxH] [--depth N] [--scale N] [--startup DIR] [--no-shared-pens]"},
    {"exchange", RunExchangeCommand, "exchange list | enable NAME | disable NAME | kill NAME"},
    {"key", RunKeyCommand, "key DESCRIPTION"},
    {"window", RunWindowCommand, "window list | move ID X Y | front ID | back ID"},
    {"screenshot", RunScreenshotCommand, "screenshot FILE.png [--reference]"},
    {"record", RunRecordCommand, "record FILE.gif --seconds N [--fps F]"},
    {"requester", RunRequesterCommand, "requester list | answer"},
    {"icon", RunIconCommand,
     "icon create FILE.info [--image ART] [--tooltypes LIST] | show FILE.info"
     " | set FILE.info KEY=VALUE... | unset FILE.info KEY..."},
    {"quit", RunQuitCommand, "quit"},
};

void PrintUsage() {
  std::fprintf(stderr, "usage: workbench COMMAND ...\n");
  for (const Subcommand& subcommand : kSubcommands) {
    std::fprintf(stderr, "  workbench %s\n", subcommand.usage);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  for (const Subcommand& subcommand : kSubcommands) {
    if (std::strcmp(argv[1], subcommand.name) == 0) {
      return subcommand.run(Arguments(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "workbench: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}

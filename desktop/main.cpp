// workbench: the host desktop on which the programs run, and the tools that act on a running
// desktop. `run` creates the machine (platform/host/machine.h), draws the Workbench screen and
// shows it; every other command attaches to the desktop named by WORKBENCH and acts on it. The
// commands are the table in commands.cpp; desktop/README.md maps the rooms. Start reading at
// run.cpp.
#include <cstdio>
#include <string>

#include "desktop/commands.h"
#include "platform/host/context.h"
#include "platform/host/system_process.h"

using desktop::Arguments;
using desktop::Command;
using desktop::FindCommand;
using desktop::kWorkbenchVersion;
using desktop::PrintCommandHelp;
using desktop::PrintOverview;

namespace {

bool IsHelpOption(const std::string& word) {
  return word == "--help" || word == "-h";
}

// Answers `workbench --help`, `--version` and `COMMAND --help`; false for any other words.
bool AnswerHelpOrVersion(const Arguments& words) {
  if (words.size() == 1 && IsHelpOption(words[0])) {
    PrintOverview(stdout);
    return true;
  }
  if (words.size() == 1 && words[0] == "--version") {
    std::printf("%s\n", kWorkbenchVersion);
    return true;
  }
  const Command* command = FindCommand(words[0]);
  if (command != nullptr && words.size() == 2 && IsHelpOption(words[1])) {
    PrintCommandHelp(stdout, *command);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments words(argv + 1, argv + argc);
  if (words.empty()) {
    std::fprintf(stderr,
                 "usage: workbench COMMAND [ARGUMENTS]; 'workbench help' lists the commands\n");
    return 2;
  }
  if (AnswerHelpOrVersion(words)) return 0;
  if (IsHelpOption(words[0]) || words[0] == "--version") {
    std::fprintf(stderr,
                 "workbench: unexpected argument '%s' after %s; usage: workbench --help | "
                 "--version\n",
                 words[1].c_str(), words[0].c_str());
    return 2;
  }
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) {
    const char* what = words[0].starts_with('-') ? "option" : "command";
    std::fprintf(stderr, "workbench: unknown %s '%s'; 'workbench help' lists the commands\n", what,
                 words[0].c_str());
    return 2;
  }
  // The services this process calls itself (the icons it reads) act on a context of its own;
  // the machine that `run` makes is the desktop's, not attached through it.
  host::Context context(host::OwnExecutablePath(argv[0]));
  host::BindContext(&context);
  return command->run(Arguments(words.begin() + 1, words.end()));
}

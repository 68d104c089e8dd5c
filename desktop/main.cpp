// workbench: the host desktop on which the programs run, and the tools that act on a running
// desktop. `run` creates the machine (platform/host/machine.h), draws the Workbench screen and
// shows it; every other command attaches to the desktop named by WORKBENCH and acts on it. The
// commands are the table in commands.cpp, their words read in the GNU forms (arguments.h);
// desktop/README.md maps the rooms. Start reading at run.cpp.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/arguments.h"
#include "desktop/commands.h"
#include "platform/host/context.h"
#include "platform/host/system_process.h"

using desktop::Arguments;
using desktop::Command;
using desktop::Commands;
using desktop::FindCommand;
using desktop::kWorkbenchVersion;
using desktop::PrintCommandHelp;
using desktop::PrintOverview;
using desktop::UsageError;

namespace {

bool IsHelpOption(const std::string& word) {
  return word == "--help" || word == "-h";
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Command& command : desktop::Commands()) names.push_back(command.name);
  return names;
}

// Answers `workbench --help`, `--help COMMAND`, `--version`; false for any other words.
bool AnswerHelpOrVersion(const Arguments& words) {
  // --help among nothing but --help and --version, in any order, as the programs take them.
  const bool onlyThese = std::all_of(words.begin(), words.end(), [](const std::string& word) {
    return IsHelpOption(word) || word == "--version";
  });
  if (onlyThese && std::any_of(words.begin(), words.end(), IsHelpOption)) {
    PrintOverview(stdout);
    return true;
  }
  if (words.size() == 2 && IsHelpOption(words[0]) && FindCommand(words[1]) != nullptr) {
    PrintCommandHelp(stdout, *FindCommand(words[1]));
    return true;
  }
  if (words.size() == 1 && words[0] == "--version") {
    std::printf("%s\n", kWorkbenchVersion);
    return true;
  }
  return false;
}

// The one line of a first word that is no command: an unknown command or option, or what
// follows --help or --version that they do not take.
int RefuseFirstWord(const Arguments& words) {
  if (IsHelpOption(words[0]) || words[0] == "--version") {
    // After --help, a command's name is taken; the word after it is not.
    const bool named = IsHelpOption(words[0]) && FindCommand(words[1]) != nullptr;
    std::fprintf(stderr,
                 "workbench: unexpected argument '%s' after %s; usage: workbench --help "
                 "[COMMAND] | --version\n",
                 words[named ? 2 : 1].c_str(), words[0].c_str());
    return 2;
  }
  const bool option = words[0].starts_with('-');
  const std::string word = desktop::QuotedWithNearest(
      words[0], option ? std::vector<std::string>{"--help", "--version"} : CommandNames());
  std::fprintf(stderr, "workbench: unknown %s %s; 'workbench help' lists the commands\n",
               option ? "option" : "command", word.c_str());
  return 2;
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
  const Command* command = FindCommand(words[0]);
  if (command == nullptr) return RefuseFirstWord(words);
  desktop::CommandWords read;
  std::string problem;
  if (!desktop::ReadCommandWords(*command, Arguments(words.begin() + 1, words.end()), &read,
                                 &problem)) {
    return desktop::UsageError(command->name, problem);
  }
  if (read.help) {
    PrintCommandHelp(stdout, *command);
    return 0;
  }
  // The services this process calls itself (the icons it reads) act on a context of its own;
  // the machine that `run` makes is the desktop's, not attached through it.
  host::Context context(host::OwnExecutablePath(argv[0]));
  host::BindContext(&context);
  return command->run(read.words);
}

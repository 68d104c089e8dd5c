// The start-up code every program is linked with. main() makes the process's context (its
// task named after the program's own path, which also gives PROGDIR:) and answers --help and
// --version; the programs take no other argument, and a refused one, like these two, touches no
// desktop. Then it binds the context, makes Ctrl-C and SIGTERM set the task's break signal,
// attaches to the desktop named by WORKBENCH, opens the libraries (but those WORKBENCH_MISSING
// names) and runs ProgramEntry(). The context's end gives back the process's place on the
// desktop. With no desktop to attach to, one line on standard error says which was looked for
// and the process ends with exit code 1, the program never started.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/context.h"
#include "platform/host/installed_icons.h"
#include "platform/host/kernel.h"
#include "platform/host/libraries_host.h"
#include "platform/host/machine.h"
#include "platform/host/nearest_name.h"
#include "platform/host/process.h"
#include "platform/host/user_settings.h"
#include "platform/libraries.h"

namespace {

void Complain(const host::Context& context, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", context.program.name.c_str(), text.c_str());
}

// Attaches to the desktop and registers this process; false, with one line said, when it
// cannot. The context owns the machine once it is attached.
bool JoinDesktop(host::Context& context) {
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Attach(host::InstanceName(), &error);
  if (machine == nullptr) {
    Complain(context, error + " (set WORKBENCH to choose one)");
    return false;
  }
  context.machine = std::move(machine);
  if (!context.desktop.Arm(context, host::InstanceName())) {
    Complain(context, "no desktop named '" + host::InstanceName() +
                          "' is running (its last one ended without clearing up)");
    context.machine.reset();
    return false;
  }
  bool registered = false;
  {
    host::RegistryGuard guard(context.machine->header(), context.desktop);
    registered = host::CurrentProcessSlot(context) != nullptr;
  }
  if (!registered) {
    Complain(context, "desktop '" + host::InstanceName() + "' has no room for another program");
    context.machine.reset();
    return false;
  }
  return true;
}

// The version tag without its "$VER: " mark: "Velmora 2.11 (20.3.2019) by the Velmora team".
std::string VersionText(const char* tag) {
  const std::string_view mark = "$VER: ";
  std::string_view text = tag;
  if (text.starts_with(mark)) text.remove_prefix(mark.size());
  return std::string(text);
}

// The icons the program may read, in the order it looks for them: the user's own copy, the
// installed ones, and the one beside it.
std::string IconLines(const host::ProgramIdentity& program) {
  const std::string own = host::UserIconPath(program.name);
  std::string lines = own.empty() ? ""
                                  : "  " + own + "\nwhen there is one (`workbench icon set " +
                                        program.name + " KEY=VALUE` makes it), else\n";
  lines += "the first of these that is there:\n";
  for (const std::string& folder : host::InstalledIconFolders(program.directory)) {
    lines += "  " + folder + "/" + program.name + ".info\n";
  }
  return lines + "  " + program.directory + "/" + program.name + ".info\n";
}

void PrintHelp(const host::ProgramIdentity& program, const ProgramAbout& about) {
  const std::string version = VersionText(about.versionTag);
  const std::string broker = version.substr(0, version.find(' '));
  const std::string& name = program.name;
  std::printf(
      "usage: %s [--help | --version]\n\n"
      "%s\n\n"
      "It runs on the desktop named by the WORKBENCH environment variable (default:\n"
      "\"default\") until the Exchange tells it to quit (`workbench exchange kill %s`),\n"
      "Ctrl-C or SIGTERM. Its hotkey switches it off and on. Its settings are the tool types\n"
      "of its icon, read once at start (`workbench icon show %s` lists them):\n"
      "%s\n"
      "  --help     this text\n"
      "  --version  the version: %s\n",
      name.c_str(), about.summary, broker.c_str(), name.c_str(), IconLines(program).c_str(),
      version.c_str());
}

// The program takes no arguments but --help and --version (in the GNU forms: --help anywhere
// wins, "--" ends the options), which are answered without touching any desktop: the exit code,
// or nullopt to run the program.
std::optional<int> AnswerArguments(const host::ProgramIdentity& program, int argc, char** argv) {
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  const auto end = std::find(words.begin(), words.end(), "--");
  if (std::any_of(words.begin(), end,
                  [](const std::string& w) { return w == "--help" || w == "-h"; })) {
    PrintHelp(program, AboutProgram());
    return 0;
  }
  std::string problem;
  for (auto word = words.begin(); word != words.end() && problem.empty(); ++word) {
    if (word == end || *word == "--version") continue;
    if (word > end || !word->starts_with('-')) {
      problem = "unexpected argument '" + *word + "'";
    } else if (word->starts_with("--help=") || word->starts_with("--version=")) {
      problem = word->substr(0, word->find('=')) + " takes no value";
    } else {
      const std::string options[] = {"--help", "--version"};
      const std::string nearest = host::NearestName(*word, options);
      problem = "unknown option '" + *word + "'" +
                (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)");
    }
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s; usage: %s [--help | --version]\n", program.name.c_str(),
                 problem.c_str(), program.name.c_str());
    return 2;
  }
  if (std::find(words.begin(), end, "--version") != end) {
    std::printf("%s\n", VersionText(AboutProgram().versionTag).c_str());
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  host::Context context(host::OwnExecutablePath(argv[0] != nullptr ? argv[0] : ""));
  if (const std::optional<int> answered = AnswerArguments(context.program, argc, argv)) {
    return *answered;
  }
  host::BindContext(&context);
  host::InstallBreakHandlers();
  if (!JoinDesktop(context)) return 1;

  const char* missing = std::getenv("WORKBENCH_MISSING");
  const std::string missingList = missing != nullptr ? missing : "";
  for (const std::string& name : host::UnknownServiceNames(missingList)) {
    Complain(context, "WORKBENCH_MISSING names no service of this system: '" + name + "'");
  }
  host::OpenLibraries(context, missingList);
  return ProgramEntry();
}

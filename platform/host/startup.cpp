// The start-up code every program is linked with. main() finds the program's own path (its
// task name and PROGDIR:), makes Ctrl-C and SIGTERM set the task's break signal, attaches to
// the desktop named by WORKBENCH, opens the libraries (but those WORKBENCH_MISSING names), runs
// ProgramEntry() and gives back the process's place on the desktop. With no desktop to attach
// to, one line on standard error says which was looked for, no library is open, and the
// program still runs: it then ends at once, showing nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/kernel.h"
#include "platform/host/libraries_host.h"
#include "platform/host/machine.h"
#include "platform/host/process.h"
#include "platform/libraries.h"

namespace {

std::string ExecutablePath(const char* argv0) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length > 0) return std::string(path, static_cast<size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", host::ProgramName().c_str(), text.c_str());
}

// Attaches, binds and registers this process; null, with one line said, when it cannot.
std::unique_ptr<host::Machine> JoinDesktop() {
  std::string error;
  std::unique_ptr<host::Machine> machine = host::Machine::Attach(host::InstanceName(), &error);
  if (machine == nullptr) {
    Complain(error + " (set WORKBENCH to choose one)");
    return nullptr;
  }
  bool registered = false;
  {
    host::RegistryGuard guard(machine->header());
    registered = host::CurrentProcessSlot(machine->header()) != nullptr;
  }
  if (!registered) {
    Complain("desktop '" + host::InstanceName() + "' has no room for another program");
    return nullptr;
  }
  host::BindMachine(machine.get());
  return machine;
}

}  // namespace

int main(int /*argc*/, char** argv) {
  host::SetProgramPath(ExecutablePath(argv[0]));
  host::InstallBreakHandlers();
  std::unique_ptr<host::Machine> machine = JoinDesktop();
  if (machine == nullptr) return ProgramEntry();

  const char* missing = std::getenv("WORKBENCH_MISSING");
  const std::string missingList = missing != nullptr ? missing : "";
  for (const std::string& name : host::UnknownServiceNames(missingList)) {
    Complain("WORKBENCH_MISSING names no service of this system: '" + name + "'");
  }
  host::OpenLibraries(missingList);
  const int result = ProgramEntry();
  host::UnregisterProcess(machine->header());
  host::BindMachine(nullptr);
  return result;
}

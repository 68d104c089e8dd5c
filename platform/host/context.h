// The host context: everything the services of one process keep between calls, in one record.
// Start-up makes one for the program's whole run (startup.cpp); a test machine makes a fresh
// one for each test (test_machine.h). The constructor is its one init and the destructor its
// one clear: no piece of its state begins or ends anywhere else.
//
// The services keep their system signatures (FindTask, LockPubScreen, CxBroker ...), so they
// reach the context through CurrentContext(), the one pointer its maker binds. That pointer is
// the host layer's only process-wide state; the host's own functions below the services take
// the context as their first argument instead. (The library bases are globals too, but they
// are part of the services' declarations: they point into the context while a library is open.)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/commodities.h"
#include "platform/exec.h"
#include "platform/host/desktop_watch.h"
#include "platform/host/machine.h"
#include "platform/host/ports.h"
#include "platform/host/screen_objects.h"
#include "platform/intuition.h"
#include "platform/libraries.h"

// A device a request can be opened on; the host has one, the timer.
struct Device {
  const char* name;
};

namespace host {

struct ServiceLog;

// The program as the host knows it, from its executable's path.
struct ProgramIdentity {
  std::string path;
  std::string name;       // the executable's base name: the task's name
  std::string directory;  // the executable's folder: what PROGDIR: stands for
};

// The task's last failure, as IoErr and Fault give it: a code, and a line for the user naming
// what failed and why.
struct TaskFailure {
  int32_t code = 0;
  std::string text;
};

// The own task, as FindTask(nullptr) gives it.
struct TaskState {
  Task task;            // its node's name is name below, its priority the one SetTaskPri set
  char name[256] = {};  // the program's name, copied in by FindTask
  std::atomic<uint32_t> signals{0};  // the task's signals; the break handler sets Ctrl-C
  bool niceKnown = false;            // whether startNice has been read from the host
  int startNice = 0;                 // the niceness the process was started with
  TaskFailure failure;               // set by the services that fail (GetDiskObject)
};

// A library and the base that points at it while it is open.
struct LibraryEntry {
  Library library;
  Library** base;
};

// The libraries and the timer device as start-up opened them (see libraries_host.h).
struct LibraryState {
  std::array<LibraryEntry, 5> entries{{
      {{"intuition.library"}, &IntuitionBase},
      {{"graphics.library"}, &GfxBase},
      {{"commodities.library"}, &CxBase},
      {{"icon.library"}, &IconBase},
      {{"layers.library"}, &LayersBase},
  }};
  bool timerMissing = false;  // the user marked the timer device missing: OpenDevice fails
};

// The Workbench screen while this process holds locks on it (screen.cpp).
struct ScreenHold {
  Screen screen;      // filled from the machine at every lock, emptied at the last unlock
  ColorMap colorMap;  // the screen's colour map: a handle on the machine's pens
  int locks = 0;      // LockPubScreen calls not yet matched by UnlockPubScreen
};

// The brokers of this process (commodities.cpp).
struct BrokerList {
  // The brokers still registered, for the refill of their ports. The program owns them (they
  // are CxBroker's result, deleted with DeleteCxObjAll); the list only points at them.
  std::vector<CxObj*> live;
  // The reply port of every message put into a broker's port: it frees what comes back.
  MsgPort sink;
};

struct Context {
  // A context for the program at executablePath, with no machine and no library open.
  explicit Context(const std::string& executablePath);
  // Gives back everything below: the brokers' slots and ports, the process's slot in the
  // machine with the pen shares it holds, the library bases, the machine itself. Unbinds the
  // context when it is the current one.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Who this process is.
  ProgramIdentity program;  // set by the constructor and by SetProgramPath
  TaskState task;

  // What its services use; all of it is owned here.
  LibraryState libraries;
  // The machine the services act on: the desktop start-up attached to, or a test's private
  // one. Null while start-up found no desktop; then no library is open and no service that
  // needs it is called.
  std::unique_ptr<Machine> machine;
  // The desktop that made machine, watched from start-up on: the program ends with it.
  DesktopWatch desktop;
  ScreenHold screen;
  BrokerList brokers;
  Device timerDevice{"timer.device"};  // what OpenDevice puts into a timer request

  // A unit test's record of the calls, owned by its test machine and read only by the test
  // library's hooks (service_hooks.h). Null in the programs.
  ServiceLog* log = nullptr;
};

// The program's executable path, with the name and folder taken from it. The start-up code sets
// it from /proc/self/exe; tests set it.
void SetProgramPath(Context& context, const std::string& executablePath);

// The context the services act on. Calling a service while none is bound is a fault in the
// caller: the process stops with a message that says so.
Context& CurrentContext();
// Makes context the current one (null: none) and returns the one it replaces.
Context* BindContext(Context* context);

// Sets Ctrl-C in the current context's task, if one is bound. Safe in a signal handler.
void SignalBreak();

}  // namespace host

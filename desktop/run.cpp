// `workbench run`: the desktop process. It creates the machine, draws the Workbench screen,
// starts the programs of the startup drawer and then takes the user's input as it comes and,
// fifty times a second, the tools' requests, gives back what dead processes held and shows what
// changed on the live screen.
// On the way out it sends Kill to every broker, waits for the programs to end and removes the
// machine. Where the screen is shown is the display's business (display.h): the loop is the same
// for every display. With --root the screen is a mirror of the X display's root window (see
// mirror/root_mirror.h): no scene of its own, no input. Start reading at RunDesktop at the bottom.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/display.h"
#include "desktop/mirror/root_mirror.h"
#include "desktop/mirror/stale_pixels.h"
#include "desktop/process_watch.h"
#include "desktop/run_options.h"
#include "desktop/screen/scene.h"
#include "desktop/window/window_display.h"
#include "platform/commodities.h"
#include "platform/host/context.h"
#include "platform/host/exchange.h"
#include "platform/host/guards.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::milliseconds(20);
// While a program is attached to the machine, or just after the user's input or a tool's
// request, the screen may change at any moment and is looked at every frame period. A desktop
// that nobody else uses looks only every quiet period; input wakes it at once.
constexpr auto kQuietPeriod = std::chrono::milliseconds(100);
constexpr auto kLivelyAfterActivity = std::chrono::seconds(1);
// Ended children, dead processes and running programs are looked for ten times a second: soon
// enough to give back what a dead one held and to show which icons' programs run.
constexpr auto kProcessLookPeriod = std::chrono::milliseconds(100);
constexpr auto kProgramsEndBound = std::chrono::seconds(5);
constexpr auto kTerminateBound = std::chrono::seconds(1);
// The exit code of `run` when there is no display for its window, so that a script can fall
// back to --headless.
constexpr int kNoDisplayExitCode = 3;

volatile sig_atomic_t stopRequested = 0;
void OnStopSignal(int) {
  stopRequested = 1;
}

// The display of --headless: it shows nothing and takes no input; its wait is a sleep.
class HeadlessDisplay : public desktop::Display {
 public:
  void Poll(std::vector<desktop::DisplayEvent>*, std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(timeout);
  }
  void Present(host::Machine&, const desktop::Overlay*) override {}
  int OverlayButtonAt(int, int) const override { return -1; }
  bool NeedsEveryRefresh() const override { return false; }
  void Close() override {}
};

// A window being dragged by its title bar.
struct Drag {
  int32_t windowId = 0;  // 0: none
  int offsetX = 0;
  int offsetY = 0;
  int targetX = 0;
  int targetY = 0;
  bool moved = false;
};

struct Desktop {
  std::unique_ptr<host::Machine> machine;
  desktop::DesktopScene scene;
  std::unique_ptr<desktop::Display> display;  // made after the machine only by the mirror
  std::vector<pid_t> children;      // started from the startup drawer or an icon, not yet reaped
  std::vector<pid_t> iconPrograms;  // per icon of the scene: the copy its opening started, or 0
  Drag drag;
  desktop::ProcessWatch processWatch;
  Clock::time_point lastActivity;  // the user's last input or a tool's last request
  host::ScreenConfig screen;       // as the options ask for it
  bool resized = false;            // the display changed size: the screen is to be made again
  std::string way;                 // --root: what the mirror draws on, as last said
  bool quit = false;
};

// The folder of workbench itself, beside which the programs and their icons lie.
std::string ExecutableFolder() {
  return host::CurrentContext().program.directory;
}

// Every executable regular file in folder (symbolic links followed), in name order.
std::vector<std::string> StartupPrograms(const std::string& folder) {
  std::vector<std::string> programs;
  host::Directory dir(folder);
  while (const dirent* entry = dir.Next()) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(path.c_str(), X_OK) == 0) {
      programs.push_back(path);
    }
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

// The new child's pid, or 0 when it could not be started.
pid_t StartProgram(Desktop& desktop, const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "workbench run: cannot start %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 0;
  }
  if (pid == 0) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "workbench run: cannot start %s: %s\n", path.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);
  desktop.children.push_back(pid);
  return pid;
}

void ReapChildren(Desktop& desktop) {
  std::erase_if(desktop.children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The oldest open requester, shown over the screen in the window.
bool OldestRequester(host::MachineHeader& header, host::RequesterSlot* oldest) {
  host::RegistryGuard guard(header);
  bool found = false;
  for (const host::RequesterSlot& slot : header.requesters) {
    if (slot.state == host::RequesterState::Open && (!found || slot.serial < oldest->serial)) {
      *oldest = slot;
      found = true;
    }
  }
  return found;
}

void AnswerRequester(host::MachineHeader& header, uint32_t serial, int32_t answer) {
  host::RegistryGuard guard(header);
  for (host::RequesterSlot& slot : header.requesters) {
    if (slot.state == host::RequesterState::Open && slot.serial == serial) {
      slot.answer = answer;
      slot.state = host::RequesterState::Answered;
    }
  }
}

desktop::Overlay OverlayOf(const host::RequesterSlot& slot) {
  desktop::Overlay overlay;
  overlay.serial = slot.serial;
  overlay.title = slot.title;
  overlay.text = slot.text;
  const std::string gadgets = slot.gadgets;
  size_t start = 0;
  while (true) {
    const size_t bar = gadgets.find('|', start);
    overlay.buttons.push_back(gadgets.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return overlay;
}

// The executable a process runs, as the kernel resolved it; empty when it cannot be read.
std::string ExecutableOf(pid_t pid) {
  std::string executable = host::ProcessExecutable(static_cast<int32_t>(pid));
  // A program rebuilt while it runs is still that program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  return executable;
}

// The executables of the processes on the machine.
std::vector<std::string> RunningExecutables(host::MachineHeader& header) {
  std::vector<pid_t> pids;
  {
    host::RegistryGuard guard(header);
    for (const host::ProcessSlot& slot : header.processes) {
      if (slot.pid != 0) pids.push_back(slot.pid);
    }
  }
  std::vector<std::string> executables;
  for (const pid_t pid : pids) executables.push_back(ExecutableOf(pid));
  return executables;
}

// Whether the icon's program runs: on the machine, or as the copy its opening started, which
// may not have reached the machine yet. A copy of the same program from another file does not
// count (a test's own copy, say).
bool IconProgramRuns(const Desktop& desktop, size_t index,
                     const std::vector<std::string>& executables) {
  const pid_t started = desktop.iconPrograms[index];
  if (started != 0 && std::find(desktop.children.begin(), desktop.children.end(), started) !=
                          desktop.children.end()) {
    return true;
  }
  const std::string& program = desktop.scene.icons[index].program;
  return std::find(executables.begin(), executables.end(), program) != executables.end();
}

// Draws the icon of each program that runs selected, and the others not.
void ShowRunningPrograms(Desktop& desktop) {
  const std::vector<std::string> executables = RunningExecutables(desktop.machine->header());
  for (size_t i = 0; i < desktop.scene.icons.size(); ++i) {
    if (desktop.scene.icons[i].program.empty()) continue;
    const bool runs = IconProgramRuns(desktop, i, executables);
    if (runs != desktop.scene.icons[i].selected) {
      desktop::SelectIcon(desktop.scene, *desktop.machine, i, runs);
    }
  }
}

// Opening an icon starts its program, unless a copy of it runs already.
void OpenIcon(Desktop& desktop, int index) {
  if (index < 0 || desktop.scene.icons[index].program.empty()) return;
  if (IconProgramRuns(desktop, index, RunningExecutables(desktop.machine->header()))) return;
  desktop.iconPrograms[index] = StartProgram(desktop, desktop.scene.icons[index].program);
  ShowRunningPrograms(desktop);
}

void OnMouseDown(Desktop& desktop, int x, int y, int clicks, const host::RequesterSlot* requester) {
  if (requester != nullptr) {
    const int button = desktop.display->OverlayButtonAt(x, y);
    if (button >= 0) {
      AnswerRequester(desktop.machine->header(), requester->serial,
                      host::RequesterButtonResult(requester->gadgets, button));
    }
    return;
  }
  const int index = desktop::WindowAt(desktop.scene, x, y);
  if (index < 0) {
    if (clicks >= 2) OpenIcon(desktop, desktop::IconAt(desktop.scene, x, y));
    return;
  }
  const host::WindowSlot window = desktop.scene.windows[index];
  std::string error;
  if (index != 0) desktop::WindowToFront(desktop.scene, *desktop.machine, window.id, &error);
  if (desktop::InTitleBar(window, x, y)) {
    desktop.drag = {window.id, x - window.x, y - window.y, window.x, window.y, false};
  }
}

// Moves the dragged window to where the mouse last was: one move a refresh, however many motion
// events came.
void FollowDrag(Desktop& desktop) {
  if (desktop.drag.windowId == 0 || !desktop.drag.moved) return;
  std::string ignored;
  desktop::MoveWindow(desktop.scene, *desktop.machine, desktop.drag.windowId, desktop.drag.targetX,
                      desktop.drag.targetY, &ignored);
  desktop.drag.moved = false;
}

void HandleDisplayEvents(Desktop& desktop, std::chrono::milliseconds timeout) {
  std::vector<desktop::DisplayEvent> events;
  desktop.display->Poll(&events, timeout);
  if (!events.empty()) desktop.lastActivity = Clock::now();
  host::RequesterSlot requester;
  const bool asking = OldestRequester(desktop.machine->header(), &requester);
  for (const desktop::DisplayEvent& event : events) {
    switch (event.kind) {
      case desktop::DisplayEvent::Kind::Close:
        desktop.quit = true;
        break;
      case desktop::DisplayEvent::Kind::MouseDown:
        OnMouseDown(desktop, event.x, event.y, event.clicks, asking ? &requester : nullptr);
        break;
      case desktop::DisplayEvent::Kind::MouseUp:
        FollowDrag(desktop);  // a drag begun and ended within one frame still moves
        desktop.drag.windowId = 0;
        break;
      case desktop::DisplayEvent::Kind::MouseMove:
        if (desktop.drag.windowId != 0) {
          desktop.drag.targetX = event.x - desktop.drag.offsetX;
          desktop.drag.targetY = event.y - desktop.drag.offsetY;
          desktop.drag.moved = true;
        }
        break;
      case desktop::DisplayEvent::Kind::Key:
        host::DispatchInputEvent(desktop.machine->header(), event.key);
        break;
      case desktop::DisplayEvent::Kind::Resized:
        desktop.resized = true;
        break;
    }
  }
}

// Waits for input until the next refresh is due, handling it as it comes (or dropping it while
// shutting down); what input changed is shown within a frame period.
void TakeInputUntil(Desktop& desktop, Clock::time_point due, bool handle) {
  while (!desktop.quit && !stopRequested) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    if (left.count() <= 0) return;
    if (handle) {
      const Clock::time_point before = desktop.lastActivity;
      HandleDisplayEvents(desktop, left);
      if (desktop.lastActivity != before) due = std::min(due, desktop.lastActivity + kFramePeriod);
    } else {
      std::vector<desktop::DisplayEvent> ignored;
      desktop.display->Poll(&ignored, left);
    }
  }
}

// The next refresh one period after the last, or one period from now when the desktop fell
// behind: never more than fifty a second.
Clock::time_point NextRefresh(Clock::time_point last, Clock::duration period = kFramePeriod) {
  const auto now = Clock::now();
  return last + period > now ? last + period : now + period;
}

void Present(Desktop& desktop) {
  host::RequesterSlot requester;
  if (OldestRequester(desktop.machine->header(), &requester)) {
    const desktop::Overlay overlay = OverlayOf(requester);
    desktop.display->Present(*desktop.machine, &overlay);
  } else {
    desktop.display->Present(*desktop.machine, nullptr);
  }
}

// Carries out a tool's request from the mailbox, if one waits.
void HandleMailbox(Desktop& desktop, bool quitting) {
  host::MachineHeader& header = desktop.machine->header();
  host::DesktopMailbox request;
  {
    host::RegistryGuard guard(header);
    if (header.mailbox.done == header.mailbox.sequence) return;
    request = header.mailbox;
  }
  std::string error;
  bool ok = true;
  if (request.request == host::DesktopRequest::Quit) {
    desktop.quit = true;
  } else if (quitting) {
    ok = false;
  } else if (request.request == host::DesktopRequest::MoveWindow) {
    ok = desktop::MoveWindow(desktop.scene, *desktop.machine, request.windowId, request.x,
                             request.y, &error);
  } else if (request.request == host::DesktopRequest::WindowToFront) {
    ok = desktop::WindowToFront(desktop.scene, *desktop.machine, request.windowId, &error);
  } else if (request.request == host::DesktopRequest::WindowToBack) {
    ok = desktop::WindowToBack(desktop.scene, *desktop.machine, request.windowId, &error);
  } else {
    ok = false;
  }
  desktop.lastActivity = Clock::now();
  host::RegistryGuard guard(header);
  header.mailbox.result = ok ? 0 : 1;
  std::snprintf(header.mailbox.error, sizeof(header.mailbox.error), "%s", error.c_str());
  header.mailbox.done = request.sequence;
}

// Gives back what dead programs held, the pixels they left first.
void ReclaimDeadProcesses(Desktop& desktop) {
  if (!desktop.processWatch.AnyEnded(desktop.machine->header())) return;
  // Not without the pixels first: when the lock cannot be had, it is tried again next frame.
  const desktop::RedrawLock lock(desktop.scene, desktop.machine->header());
  if (lock.held()) host::ReclaimDeadProcesses(*desktop.machine);
}

// Processes of the machine's process table that still run, the desktop itself left out.
std::vector<pid_t> AttachedProcesses(host::MachineHeader& header) {
  std::vector<pid_t> pids;
  host::RegistryGuard guard(header);
  for (const host::ProcessSlot& slot : header.processes) {
    if (slot.pid != 0 && slot.pid != getpid() && host::ProcessAlive(slot.pid, slot.startTime)) {
      pids.push_back(slot.pid);
    }
  }
  return pids;
}

std::vector<pid_t> RunningProcesses(Desktop& desktop) {
  ReapChildren(desktop);
  std::vector<pid_t> pids = desktop.children;
  for (pid_t pid : AttachedProcesses(desktop.machine->header())) {
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  }
  return pids;
}

// Keeps the desktop going (tools answered, the screen shown) until every program has ended or
// the bound has passed; true when none is left.
bool WaitForPrograms(Desktop& desktop, Clock::duration bound) {
  const auto deadline = Clock::now() + bound;
  auto due = Clock::now();
  while (true) {
    ReclaimDeadProcesses(desktop);
    if (RunningProcesses(desktop).empty()) return true;
    if (Clock::now() >= deadline) return false;
    HandleMailbox(desktop, true);
    Present(desktop);
    due = NextRefresh(due);
    TakeInputUntil(desktop, due, false);
  }
}

void Signal(Desktop& desktop, int signal) {
  for (pid_t pid : RunningProcesses(desktop)) {
    const bool child =
        std::find(desktop.children.begin(), desktop.children.end(), pid) != desktop.children.end();
    kill(child ? -pid : pid, signal);  // a child leads its own process group
    if (child) kill(pid, signal);
  }
}

void Shutdown(Desktop& desktop) {
  host::MachineHeader& header = desktop.machine->header();
  header.quitting.store(1);
  std::vector<std::string> brokers;
  {
    host::RegistryGuard guard(header);
    for (const host::BrokerSlot& slot : header.brokers) {
      if (slot.used) brokers.push_back(slot.name);
    }
  }
  for (const std::string& name : brokers) host::SendBrokerCommand(header, name, CXCMD_KILL);
  if (WaitForPrograms(desktop, kProgramsEndBound)) return;
  std::fprintf(stderr, "workbench run: %zu programs did not end on Kill; terminating them\n",
               RunningProcesses(desktop).size());
  Signal(desktop, SIGTERM);
  if (WaitForPrograms(desktop, kTerminateBound)) return;
  Signal(desktop, SIGKILL);
  WaitForPrograms(desktop, kTerminateBound);
}

// Whether a process other than the desktop is attached to the machine (alive or not yet
// reclaimed): one that may write the screen.
bool AnyoneAttached(host::MachineHeader& header) {
  host::RegistryGuard guard(header);
  return std::any_of(
      std::begin(header.processes), std::end(header.processes),
      [](const host::ProcessSlot& slot) { return slot.pid != 0 && slot.pid != getpid(); });
}

Clock::duration RefreshPeriod(Desktop& desktop) {
  if (desktop.display->NeedsEveryRefresh() ||
      Clock::now() - desktop.lastActivity < kLivelyAfterActivity ||
      AnyoneAttached(desktop.machine->header())) {
    return kFramePeriod;
  }
  return kQuietPeriod;
}

// --root: a machine of the root's size under that name, shown by a mirror of the root.
bool StartMirror(Desktop& desktop, const std::string& name, std::string* error) {
  std::unique_ptr<desktop::DisplayRoot> root = desktop::DisplayRoot::Open(error);
  if (!root || !desktop::MirrorScreen(*root, &desktop.screen, error)) return false;
  if (root->way() != desktop.way) {  // said once, and again only if a new screen differs
    desktop.way = root->way();
    std::fprintf(stderr, "workbench run: %s\n", desktop.way.c_str());
  }
  desktop::GiveBackStalePixels(name, *root);  // before a stale segment of that name is cleared
  desktop.machine = desktop::CreateMachine(name, desktop.screen, error);
  if (!desktop.machine) return false;
  desktop.display = std::make_unique<desktop::RootMirror>(std::move(root), *desktop.machine);
  return true;
}

// The mirrored root changed size: the programs that run are ended, the screen is made again at
// the new size, and they are started again on it.
void RemakeScreen(Desktop& desktop) {
  desktop.resized = false;
  std::vector<std::string> programs;
  for (const pid_t pid : RunningProcesses(desktop)) {
    const std::string program = ExecutableOf(pid);
    if (!program.empty() &&
        std::find(programs.begin(), programs.end(), program) == programs.end()) {
      programs.push_back(program);
    }
  }
  Shutdown(desktop);
  desktop.display->Close();
  desktop.display.reset();
  const std::string name = desktop.machine->name();
  desktop.machine.reset();
  std::string error;
  if (!StartMirror(desktop, name, &error)) {
    std::fprintf(stderr, "workbench run: the X display changed size and %s; quitting\n",
                 error.c_str());
    desktop.quit = true;
    return;
  }
  std::fprintf(stderr,
               "workbench run: the X display is now %dx%d: the screen is made again at that "
               "size and its %zu programs started again\n",
               desktop.machine->width(), desktop.machine->height(), programs.size());
  for (const std::string& program : programs) StartProgram(desktop, program);
}

void RunLoop(Desktop& desktop) {
  auto due = Clock::now();
  auto nextProcessLook = due;
  desktop.lastActivity = due;  // the programs just started are yet to attach
  while (!desktop.quit && !stopRequested) {
    FollowDrag(desktop);
    HandleMailbox(desktop, false);
    if (Clock::now() >= nextProcessLook) {
      ReapChildren(desktop);
      ReclaimDeadProcesses(desktop);
      ShowRunningPrograms(desktop);
      nextProcessLook = Clock::now() + kProcessLookPeriod;
    }
    Present(desktop);
    due = NextRefresh(due, RefreshPeriod(desktop));
    TakeInputUntil(desktop, due, true);
    if (desktop.resized) RemakeScreen(desktop);
  }
}

// A closed terminal (SIGHUP) and SIGQUIT end the desktop as SIGTERM does: its programs first.
void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int RunDesktop(const Arguments& args) {
  desktop::RunOptions options;
  std::string error;
  if (!desktop::ParseRunOptions(args, &options, &error)) return UsageError("run", error);
  if (!options.startupFolder.empty()) {
    struct stat info = {};
    if (stat(options.startupFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "workbench run: no startup drawer '%s'\n",
                   options.startupFolder.c_str());
      return 1;
    }
  }
  InstallSignalHandlers();
  Desktop desktop;
  const std::string name = host::InstanceName();
  desktop.screen = options.screen;
  if (options.headless && !options.root) {
    desktop.display = std::make_unique<HeadlessDisplay>();
  } else if (!options.root) {  // the mirror is made with its machine, below
    desktop::OpenedWindow opened = desktop::MakeWindowDisplay(
        {options.screen.width, options.screen.height, options.scale, "Workbench - " + name});
    if (!opened.message.empty())
      std::fprintf(stderr, "workbench run: %s\n", opened.message.c_str());
    if (!opened.display) return opened.noDisplay ? kNoDisplayExitCode : 1;
    desktop.display = std::move(opened.display);
  }
  if (options.root ? !StartMirror(desktop, name, &error)
                   : !(desktop.machine = desktop::CreateMachine(name, options.screen, &error))) {
    std::fprintf(stderr, "workbench run: %s\n", error.c_str());
    return 1;
  }
  setenv("WORKBENCH", name.c_str(), 1);
  if (!options.root) {
    desktop.scene =
        desktop::MakeScene(desktop.machine->header(), desktop::LoadIcons(ExecutableFolder()));
    desktop::DrawScreen(desktop.scene, *desktop.machine);
  }
  desktop.iconPrograms.assign(desktop.scene.icons.size(), 0);
  if (!options.startupFolder.empty()) {
    for (const std::string& program : StartupPrograms(options.startupFolder)) {
      StartProgram(desktop, program);
    }
  }
  RunLoop(desktop);
  if (!desktop.machine) return 1;  // the screen could not be made again
  Shutdown(desktop);
  desktop.display->Close();
  desktop.display.reset();
  desktop.machine.reset();  // removes the machine's name
  return 0;
}

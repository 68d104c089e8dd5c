// The desktop's loop: it takes the user's input as it comes and, fifty times a second, the tools'
// requests, gives back what dead processes held and shows what changed on the live screen. On
// the way out it sends Kill to every broker and waits for the programs to end. Where the screen
// is shown is the view's business (screen_view.h): the loop is the same for every view.
#include "desktop/run_loop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "desktop/commands.h"
#include "desktop/view_input.h"
#include "platform/commodities.h"
#include "platform/host/exchange.h"
#include "platform/host/guards.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"

namespace desktop {

volatile sig_atomic_t stopRequested = 0;

namespace {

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

void ReapChildren(Desktop& desktop) {
  std::erase_if(desktop.children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

desktop::Overlay OverlayOf(const host::RequesterView& requester) {
  desktop::Overlay overlay;
  overlay.serial = requester.serial;
  overlay.title = requester.title;
  overlay.text = requester.text;
  const std::string& gadgets = requester.gadgets;
  size_t start = 0;
  while (true) {
    const size_t bar = gadgets.find('|', start);
    overlay.buttons.push_back(gadgets.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return overlay;
}

bool Quitting(std::span<Desktop* const> desktops) {
  return stopRequested || std::any_of(desktops.begin(), desktops.end(),
                                      [](const Desktop* desktop) { return desktop->quit; });
}

// Waits for input until the next refresh is due, handling it as it comes (or dropping it while
// shutting down); what input changed is shown within a frame period. The first desktop's view
// waits: the others share its real desktop's connections, and are only looked at.
void TakeInputUntil(std::span<Desktop* const> desktops, Clock::time_point due, bool handle) {
  while (!Quitting(desktops)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    if (left.count() <= 0) return;
    for (Desktop* desktop : desktops) {
      const auto wait = desktop == desktops.front() ? left : std::chrono::milliseconds(0);
      if (handle) {
        const Clock::time_point before = desktop->lastActivity;
        HandleViewEvents(*desktop, wait);
        if (desktop->lastActivity != before) {
          due = std::min(due, desktop->lastActivity + kFramePeriod);
        }
      } else {
        std::vector<desktop::ViewEvent> ignored;
        desktop->view->Poll(&ignored, wait);
      }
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
  if (const std::optional<host::RequesterView> requester = OldestRequester(desktop)) {
    const desktop::Overlay overlay = OverlayOf(*requester);
    desktop.view->Present(*desktop.machine, &overlay);
  } else {
    desktop.view->Present(*desktop.machine, nullptr);
  }
}

// Carries out a tool's request from the mailbox, if one waits.
void HandleMailbox(Desktop& desktop, bool quitting) {
  host::MachineHeader& header = desktop.machine->header();
  host::DesktopMailbox request;
  {
    const host::RegistryGuard guard(header);
    if (!RegistryLockHad(desktop, guard.held(), guard.refusal())) return;
    if (header.mailbox.done == header.mailbox.sequence) return;
    request = header.mailbox;
    header.mailbox.taken = request.sequence;  // from now on, its tool waits for the answer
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
  } else if (request.request == host::DesktopRequest::ShowExchange ||
             request.request == host::DesktopRequest::ShowInformation) {
    ok = desktop::Workbench::Answer(desktop.workbench.get(), request, &error);
  } else {
    ok = false;
  }
  desktop.lastActivity = Clock::now();
  const host::RegistryGuard guard(header);
  if (!RegistryLockHad(desktop, guard.held(), guard.refusal()))
    return;  // the tool gives up in time
  header.mailbox.result = ok ? 0 : 1;
  std::snprintf(header.mailbox.error, sizeof(header.mailbox.error), "%s", error.c_str());
  header.mailbox.done = request.sequence;
}

// Gives back what dead programs held, the pixels they left first.
void ReclaimDeadProcesses(Desktop& desktop) {
  if (!desktop.processWatch.AnyEnded(*desktop.machine)) return;
  // Not without the pixels first: when the lock cannot be had, it is tried again next frame.
  const desktop::RedrawLock lock(desktop.scene, desktop.machine->header());
  if (lock.held()) host::ReclaimDeadProcesses(*desktop.machine);
}

// The processes of the machine's process table that are the machine's own (alive, with that
// start time, and with the segment mapped), the desktop itself left out: the only ones it waits
// for or signals besides its children. A slot that another process forged names no one.
std::vector<pid_t> AttachedProcesses(Desktop& desktop) {
  std::vector<host::AttachedProcess> slots;
  std::string error;
  RegistryLockHad(desktop, host::AttachedProcesses(desktop.machine->header(), &slots, &error),
                  error);
  std::vector<pid_t> pids;
  for (const host::AttachedProcess& slot : slots) {
    if (slot.pid != getpid() &&
        host::ProcessOfMachine(*desktop.machine, slot.pid, slot.startTime)) {
      pids.push_back(slot.pid);
    }
  }
  return pids;
}

std::vector<pid_t> RunningProcesses(Desktop& desktop) {
  ReapChildren(desktop);
  std::vector<pid_t> pids = desktop.children;
  for (pid_t pid : AttachedProcesses(desktop)) {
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
    Desktop* const alone[] = {&desktop};
    TakeInputUntil(alone, due, false);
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

// Whether a process other than the desktop is attached to the machine (alive or not yet
// reclaimed): one that may write the screen. When the table cannot be read, any may.
bool AnyoneAttached(Desktop& desktop) {
  std::vector<host::AttachedProcess> slots;
  std::string error;
  if (!RegistryLockHad(desktop, host::AttachedProcesses(desktop.machine->header(), &slots, &error),
                       error)) {
    return true;
  }
  return std::any_of(slots.begin(), slots.end(),
                     [](const host::AttachedProcess& slot) { return slot.pid != getpid(); });
}

Clock::duration RefreshPeriod(Desktop& desktop) {
  if (desktop.view->NeedsEveryRefresh() ||
      Clock::now() - desktop.lastActivity < kLivelyAfterActivity || AnyoneAttached(desktop)) {
    return kFramePeriod;
  }
  return kQuietPeriod;
}

// Ends the desktop, saying so once, when another process has cut its machine short: what was
// lost reads as zero pages from then on (segment_cut.h), so nothing of it is shown or kept.
bool EndIfCutShort(Desktop& desktop) {
  if (!desktop.machine->CutShort()) return false;
  Failure("run", "the desktop's shared memory was cut short by another process; ending");
  desktop.cutShort = true;
  desktop.quit = true;
  return true;
}

}  // namespace

// Says once on standard error that the registry lock could not be had, naming its holder,
// until it is had again; true when it was had.
bool RegistryLockHad(Desktop& desktop, bool held, const std::string& refusal) {
  if (!held && !desktop.registryStalled) {
    Note("run", refusal + " for over " + std::to_string(host::kRegistryLockBound.count() / 1000) +
                    " s; tools and programs wait");
  }
  desktop.registryStalled = !held;
  return held;
}

void Shutdown(Desktop& desktop) {
  host::MachineHeader& header = desktop.machine->header();
  header.quitting.store(1);
  std::vector<host::BrokerView> brokers;
  std::string error;
  RegistryLockHad(desktop, host::RegisteredBrokers(header, &brokers, &error), error);
  for (const host::BrokerView& broker : brokers) {
    host::SendBrokerCommand(header, broker.name, CXCMD_KILL);
  }
  if (WaitForPrograms(desktop, kProgramsEndBound)) return;
  Note("run", std::to_string(RunningProcesses(desktop).size()) +
                  " programs did not end on Kill; terminating them");
  Signal(desktop, SIGTERM);
  if (WaitForPrograms(desktop, kTerminateBound)) return;
  Signal(desktop, SIGKILL);
  WaitForPrograms(desktop, kTerminateBound);
}

std::vector<std::string> RunningPrograms(Desktop& desktop) {
  std::vector<std::string> programs;
  for (const pid_t pid : RunningProcesses(desktop)) {
    const std::string program = ExecutableOf(pid);
    if (!program.empty() &&
        std::find(programs.begin(), programs.end(), program) == programs.end()) {
      programs.push_back(program);
    }
  }
  return programs;
}

void EndDesktop(Desktop& desktop) {
  Shutdown(desktop);
  desktop.view->Close();
  desktop.view.reset();
  desktop.machine.reset();  // removes the machine's name
}

void RunLoop(std::vector<std::unique_ptr<Desktop>>& all, const std::function<void()>& follow) {
  auto due = Clock::now();
  auto nextProcessLook = due;
  std::vector<Desktop*> desktops;
  const auto look = [&] {
    desktops.clear();
    for (const std::unique_ptr<Desktop>& desktop : all) desktops.push_back(desktop.get());
  };
  look();
  for (Desktop* desktop : desktops) desktop->lastActivity = due;  // its programs yet to attach
  while (!desktops.empty() && !Quitting(desktops)) {
    if (std::any_of(desktops.begin(), desktops.end(),
                    [](Desktop* desktop) { return EndIfCutShort(*desktop); })) {
      break;
    }
    for (Desktop* desktop : desktops) {
      FollowDrag(*desktop);
      HandleMailbox(*desktop, false);
    }
    if (Clock::now() >= nextProcessLook) {
      for (Desktop* desktop : desktops) {
        ReapChildren(*desktop);
        ReclaimDeadProcesses(*desktop);
        ShowRunningPrograms(*desktop);
        if (desktop->workbench) desktop->workbench->Tick();
      }
      nextProcessLook = Clock::now() + kProcessLookPeriod;
    }
    Clock::duration period = kQuietPeriod;
    for (Desktop* desktop : desktops) {
      Present(*desktop);
      period = std::min(period, RefreshPeriod(*desktop));
    }
    if (follow) {
      follow();
      look();
      if (desktops.empty()) break;
    }
    due = NextRefresh(due, period);
    TakeInputUntil(desktops, due, true);
  }
}

// The new child's pid, or 0 when it could not be started.
pid_t StartProgram(Desktop& desktop, const std::string& path) {
  // The program's desktop: each monitor's screen is one of its own.
  setenv("WORKBENCH", desktop.machine->name().c_str(), 1);
  const pid_t pid = fork();
  if (pid < 0) {
    Note("run", "cannot start " + path + ": " + std::strerror(errno));
    return 0;
  }
  if (pid == 0) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Failure's line, without its strings: after fork the child allocates nothing.
    std::fprintf(stderr, "workbench run: cannot start %s: %s\n", path.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);
  desktop.children.push_back(pid);
  return pid;
}

void StartWorkbench(Desktop& desktop, const std::string& programFolder) {
  desktop::WorkbenchActions actions;
  actions.openIcon = [&desktop](int index) { OpenIcon(desktop, index); };
  actions.quit = [&desktop] { desktop.quit = true; };
  actions.startProgram = [&desktop](const std::string& path) {
    return StartProgram(desktop, path) != 0;
  };
  desktop.workbench =
      std::make_unique<desktop::Workbench>(desktop.scene, *desktop.machine, *desktop.machine,
                                           programFolder, kWorkbenchVersion, std::move(actions));
  desktop.workbench->Begin();
}

}  // namespace desktop

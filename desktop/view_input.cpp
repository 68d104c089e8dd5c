// The user's input to a desktop's view: the requester's buttons, clicks and drags on the
// desktop's windows, double clicks that open icons, keys for the Workbench's windows or the
// programs' input handlers, and the view changing size. Also which icons' programs run, shown
// as selected icons.
#include "desktop/view_input.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/commands.h"
#include "platform/commodities.h"
#include "platform/host/exchange.h"
#include "platform/host/process.h"
#include "platform/host/requester_host.h"

namespace desktop {

namespace {

// The executables of the processes on the machine; false when the table could not be read.
bool RunningExecutables(Desktop& desktop, std::vector<std::string>* executables) {
  std::vector<host::AttachedProcess> processes;
  std::string error;
  if (!RegistryLockHad(
          desktop, host::AttachedProcesses(desktop.machine->header(), &processes, &error), error)) {
    return false;
  }
  for (const host::AttachedProcess& process : processes) {
    executables->push_back(ExecutableOf(process.pid));
  }
  return true;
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

void OnMouseDown(Desktop& desktop, int x, int y, int clicks,
                 const std::optional<host::RequesterView>& requester) {
  if (requester) {
    const int button = desktop.view->OverlayButtonAt(x, y);
    std::string error;
    if (button >= 0) {
      RegistryLockHad(desktop,
                      host::AnswerRequester(
                          desktop.machine->header(), requester->serial,
                          host::RequesterButtonResult(requester->gadgets.c_str(), button), &error),
                      error);
    }
    return;
  }
  const int index = desktop::WindowAt(desktop.scene, x, y);
  if (clicks >= 2) OpenIcon(desktop, desktop::IconAt(desktop.scene, x, y));  // a Drawer's too
  if (index < 0) return;
  const host::WindowSlot window = desktop.scene.windows[index];
  std::string error;
  if (index != 0) desktop::WindowToFront(desktop.scene, *desktop.machine, window.id, &error);
  if (desktop::InTitleBar(window, x, y)) {
    desktop.drag = {window.id, x - window.x, y - window.y, window.x, window.y, false};
  }
}

}  // namespace

void OpenIcon(Desktop& desktop, int index) {
  if (index < 0 || desktop.scene.icons[index].program.empty()) return;
  std::vector<std::string> executables;
  if (!RunningExecutables(desktop, &executables) || IconProgramRuns(desktop, index, executables)) {
    return;
  }
  desktop.iconPrograms[index] = StartProgram(desktop, desktop.scene.icons[index].program);
  ShowRunningPrograms(desktop);
}

std::optional<host::RequesterView> OldestRequester(Desktop& desktop) {
  std::optional<host::RequesterView> oldest;
  std::string error;
  RegistryLockHad(desktop, host::OldestRequester(desktop.machine->header(), &oldest, &error),
                  error);
  return oldest;
}

std::string ExecutableOf(pid_t pid) {
  std::string executable = host::ProcessExecutable(static_cast<int32_t>(pid));
  // A program rebuilt while it runs is still that program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  return executable;
}

void ShowRunningPrograms(Desktop& desktop) {
  std::vector<std::string> executables;
  if (!RunningExecutables(desktop, &executables)) return;
  for (size_t i = 0; i < desktop.scene.icons.size(); ++i) {
    if (desktop.scene.icons[i].program.empty()) continue;
    const bool runs = IconProgramRuns(desktop, i, executables);
    if (runs != desktop.scene.icons[i].selected) {
      desktop::SelectIcon(desktop.scene, *desktop.machine, i, runs);
    }
  }
}

void FollowDrag(Desktop& desktop) {
  if (desktop.drag.windowId == 0 || !desktop.drag.moved) return;
  std::string ignored;
  desktop::MoveWindow(desktop.scene, *desktop.machine, desktop.drag.windowId, desktop.drag.targetX,
                      desktop.drag.targetY, &ignored);
  desktop.drag.moved = false;
}

void HandleViewEvents(Desktop& desktop, std::chrono::milliseconds timeout) {
  std::vector<desktop::ViewEvent> events;
  desktop.view->Poll(&events, timeout);
  if (!events.empty()) desktop.lastActivity = Clock::now();
  if (events.empty()) return;
  const std::optional<host::RequesterView> requester = OldestRequester(desktop);
  bool resized = false;  // the screen is made again once the other events are taken
  for (const desktop::ViewEvent& event : events) {
    switch (event.kind) {
      case desktop::ViewEvent::Kind::Close:
        if (!event.lost.empty() && !desktop.quit) Failure("run", event.lost);
        desktop.quit = true;
        break;
      case desktop::ViewEvent::Kind::MouseDown:
        if (!requester && desktop.workbench &&
            desktop.workbench->MouseDown(event.button, event.x, event.y, event.clicks)) {
          break;
        }
        if (event.button == 1) OnMouseDown(desktop, event.x, event.y, event.clicks, requester);
        break;
      case desktop::ViewEvent::Kind::MouseUp:
        if (desktop.workbench && desktop.workbench->MouseUp(event.button, event.x, event.y)) break;
        FollowDrag(desktop);  // a drag begun and ended within one frame still moves
        desktop.drag.windowId = 0;
        break;
      case desktop::ViewEvent::Kind::MouseMove:
        if (desktop.workbench && desktop.workbench->MouseMove(event.x, event.y)) break;
        if (desktop.drag.windowId != 0) {
          desktop.drag.targetX = event.x - desktop.drag.offsetX;
          desktop.drag.targetY = event.y - desktop.drag.offsetY;
          desktop.drag.moved = true;
        }
        break;
      case desktop::ViewEvent::Kind::Text:
        if (desktop.workbench) desktop.workbench->Text(event.text);
        break;
      case desktop::ViewEvent::Kind::Key: {
        if (desktop.workbench && desktop.workbench->Key(event.key)) break;
        std::string error;
        RegistryLockHad(
            desktop, host::DispatchInputEvent(desktop.machine->header(), event.key, &error), error);
        break;
      }
      case desktop::ViewEvent::Kind::Resized:
        resized = true;
        break;
    }
  }
  if (resized && !desktop.quit) RemakeScreen(desktop);
}

}  // namespace desktop

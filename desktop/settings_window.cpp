// The Exchange, and the Information windows it leads to, in a small SDL window of the tool's
// own, for a desktop that shows no window itself: one on the user's own desktop (--root) or
// headless. The tool draws the Workbench's windows on a small screen of its own and acts on the
// named desktop's brokers and programs; it ends when its last window closes, when its SDL
// window is closed, or when the desktop ends.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/installed_files.h"
#include "desktop/screen/scene.h"
#include "desktop/window/window_view.h"
#include "desktop/workbench/workbench.h"
#include "platform/host/machine.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::milliseconds(20);
constexpr auto kTickPeriod = std::chrono::milliseconds(100);
constexpr int kScale = 2;

// A program started again from an Information window: on its own, as if started by hand.
bool StartDetached(const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setsid();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return true;
}

// The tool's own screen and what the mouse does on it that the Workbench leaves: a press on a
// window's title bar brings it to the front and drags it.
struct Screen {
  desktop::DesktopScene& scene;
  host::Machine& machine;
  int32_t dragged = 0;  // the window being dragged, or 0
  int offsetX = 0;
  int offsetY = 0;
};

void Press(Screen& screen, int x, int y) {
  const int index = desktop::WindowAt(screen.scene, x, y);
  if (index < 0) return;
  const host::WindowSlot window = screen.scene.windows[index];
  std::string ignored;
  desktop::WindowToFront(screen.scene, screen.machine, window.id, &ignored);
  if (!desktop::InTitleBar(window, x, y)) return;
  screen.dragged = window.id;
  screen.offsetX = x - window.x;
  screen.offsetY = y - window.y;
}

void Handle(desktop::Workbench& workbench, Screen& screen, const desktop::ViewEvent& event,
            bool* done) {
  std::string ignored;
  switch (event.kind) {
    case desktop::ViewEvent::Kind::Close:
      *done = true;
      break;
    case desktop::ViewEvent::Kind::MouseDown:
      if (!workbench.MouseDown(event.button, event.x, event.y, event.clicks) && event.button == 1) {
        Press(screen, event.x, event.y);
      }
      break;
    case desktop::ViewEvent::Kind::MouseUp:
      workbench.MouseUp(event.button, event.x, event.y);
      screen.dragged = 0;
      break;
    case desktop::ViewEvent::Kind::MouseMove:
      if (workbench.MouseMove(event.x, event.y) || screen.dragged == 0) break;
      desktop::MoveWindow(screen.scene, screen.machine, screen.dragged, event.x - screen.offsetX,
                          event.y - screen.offsetY, &ignored);
      break;
    case desktop::ViewEvent::Kind::Key:
      workbench.Key(event.key);
      break;
    case desktop::ViewEvent::Kind::Text:
      workbench.Text(event.text);
      break;
    case desktop::ViewEvent::Kind::Resized:
      break;
  }
}

}  // namespace

int RunSettingsWindow(const std::string& target) {
  const char* command = target.empty() ? "exchange" : "icon";
  const std::string name = host::InstanceName();
  std::string error;
  std::unique_ptr<host::Machine> desktopMachine = desktop::AttachDesktop(name, &error);
  if (!desktopMachine) return Failure(command, error);
  // A screen of its own, as large as the Information window needs, in the desktop's colours.
  host::ScreenConfig config;
  config.width = 320;
  config.height = 214;
  config.depth = 3;
  config.backdrop = desktopMachine->header().pens[desktop::kBackdropPen].rgb4;
  std::unique_ptr<host::Machine> own =
      desktop::CreateMachine(name + "-settings-" + std::to_string(getpid()), config, &error);
  if (!own) return Failure(command, error);
  desktop::DesktopScene scene = desktop::MakeScene(*own, {});
  scene.windows.clear();
  scene.title = "Settings of " + name;
  desktop::DrawScreen(scene, *own);

  const desktop::WindowRequest request{
      config.width, config.height, kScale, "Velmora and Frissel: " + name, {}, 0, 0};
  desktop::OpenedWindow opened = desktop::MakeWindowView(request);
  if (opened.noDisplay) {
    return Failure(command,
                   "no display to open the window on: this desktop shows no window of "
                   "its own, and neither DISPLAY nor WAYLAND_DISPLAY names one");
  }
  if (!opened.view) return Failure(command, opened.message);
  bool done = false;
  desktop::WorkbenchActions actions;
  actions.openIcon = [](int) {};
  actions.quit = [&done] { done = true; };
  actions.startProgram = StartDetached;
  desktop::Workbench workbench(scene, *own, *desktopMachine, desktop::OwnFolder(),
                               kWorkbenchVersion, std::move(actions));
  if (target.empty()) {
    workbench.OpenExchange();
  } else if (!workbench.OpenInformation(target, &error)) {
    opened.view->Close();
    return Failure(command, error);
  }
  signal(SIGCHLD, SIG_IGN);  // a program it started again is nobody's child to wait for
  Screen screen{scene, *own};
  auto nextTick = Clock::now();
  while (!done && workbench.HasWindows() && desktopMachine->DesktopRuns() &&
         desktopMachine->header().quitting.load() == 0) {
    // Shown before input is taken: the window maps the mouse by the picture it last showed.
    opened.view->Present(*own, nullptr);
    std::vector<desktop::ViewEvent> events;
    opened.view->Poll(&events, kFramePeriod);
    for (const desktop::ViewEvent& event : events) Handle(workbench, screen, event, &done);
    if (Clock::now() >= nextTick) {
      workbench.Tick();
      nextTick = Clock::now() + kTickPeriod;
    }
  }
  opened.view->Close();
  return 0;
}

}  // namespace desktop

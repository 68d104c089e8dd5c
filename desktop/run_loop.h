// The desktop's loop, which run.cpp starts: the record of a running desktop and what the start-up
// needs of the loop. One path for every view (screen_view.h).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "desktop/process_watch.h"
#include "desktop/screen/scene.h"
#include "desktop/screen_view.h"
#include "desktop/workbench/workbench.h"
#include "platform/host/machine.h"

namespace desktop {

using Clock = std::chrono::steady_clock;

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
  // Every view's: the desktop's own windows, or with --root the real ones its view follows.
  desktop::DesktopScene scene;
  std::unique_ptr<desktop::Workbench> workbench;  // in the desktop's own window, or headless
  std::unique_ptr<desktop::ScreenView> view;
  std::vector<pid_t> children;      // started from the startup drawer or an icon, not yet reaped
  std::vector<pid_t> iconPrograms;  // per icon of the scene: the copy its opening started, or 0
  Drag drag;
  desktop::ProcessWatch processWatch;
  Clock::time_point lastActivity;  // the user's last input or a tool's last request
  host::ScreenConfig screen;       // as the options ask for it; a mirror's follows its view
  // Makes the machine, the scene and the view again, at the size the view now has, for a view
  // that reports Resized; false with a one-line reason when it cannot.
  std::function<bool(Desktop&, const std::string& name, std::string* error)> remake;
  bool registryStalled = false;  // the registry lock was not had at the last try
  bool cutShort = false;         // another process cut the machine short: the desktop ends
  bool quit = false;
};

// Set by the stop signals (SIGINT, SIGTERM, ...): the loop ends as on `workbench quit`.
extern volatile sig_atomic_t stopRequested;

// The executables of the programs that run (started here or attached), each once.
std::vector<std::string> RunningPrograms(Desktop& desktop);
// Starts a program on desktop (WORKBENCH names its machine); the new child's pid, or 0 when it
// could not be started.
pid_t StartProgram(Desktop& desktop, const std::string& path);
// The Workbench a user drives on the scene just drawn, its programs beside programFolder.
void StartWorkbench(Desktop& desktop, const std::string& programFolder);

// Takes input, the tools' requests and the programs' comings and goings, and shows what changed,
// until a desktop is to quit or none is left: the desktops of one process (a screen per monitor)
// run and end together. After each refresh, follow (when given) may add desktops or end some
// and take them out (monitors that came or went).
void RunLoop(std::vector<std::unique_ptr<Desktop>>& desktops,
             const std::function<void()>& follow = nullptr);
// Ends a desktop's programs, gives back what its view showed and removes its machine.
void EndDesktop(Desktop& desktop);
// The view changed size (Resized): the programs that run are ended, the screen is made again at
// the new size (Desktop::remake), and they are started again on it; the desktop quits when it
// cannot be. In run.cpp, beside the first start.
void RemakeScreen(Desktop& desktop);
// Starts the programs of the startup drawer (folder; none when empty) on a desktop just made. In
// run.cpp.
void StartDrawer(Desktop& desktop, const std::string& folder);
// Starts programs (executables) on a desktop just made, none of them yet its icons' own. In
// run.cpp.
void StartPrograms(Desktop& desktop, const std::vector<std::string>& programs);
// Says once on standard error that the registry lock could not be had, naming its holder,
// until it is had again; true when it was had. In run_loop.cpp, for every part of the loop.
bool RegistryLockHad(Desktop& desktop, bool held, const std::string& refusal);
// Sends Kill to every broker and waits for the programs to end, terminating those that do not.
void Shutdown(Desktop& desktop);

}  // namespace desktop

// `workbench run`: the desktop process. It creates the machine, draws the Workbench screen,
// opens the view the options ask for and starts the programs of the startup drawer; then its
// loop (run_loop.h) runs until it is told to quit, and on the way out it removes the machine.
// With --root the screen is a mirror of the user's own desktop (mirror/mirror_view.h, on an X
// display, x11/, or a Wayland compositor, wayland/): its scene follows the real windows, and
// its only input is the hotkeys.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/installed_files.h"
#include "desktop/root_start.h"
#include "desktop/run_loop.h"
#include "desktop/run_options.h"
#include "desktop/screen/scene.h"
#include "desktop/screen_view.h"
#include "desktop/window/window_view.h"
#include "platform/host/context.h"
#include "platform/host/guards.h"
#include "platform/host/process.h"

namespace desktop {

namespace {

void OnStopSignal(int) {
  stopRequested = 1;
}

// The view of --headless: it shows nothing and takes no input; its wait is a sleep.
class HeadlessView : public desktop::ScreenView {
 public:
  void Poll(std::vector<desktop::ViewEvent>*, std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(timeout);
  }
  void Present(host::Machine&, const desktop::Overlay*) override {}
  int OverlayButtonAt(int, int) const override { return -1; }
  bool NeedsEveryRefresh() const override { return false; }
  void Close() override {}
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

// A closed terminal (SIGHUP) and SIGQUIT end the desktop as SIGTERM does: its programs first.
void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// The Workbench window's or --headless's desktop: its view, machine and scene; 0, or the exit
// code after saying why it could not be made.
int StartOwnScreen(Desktop& desktop, const RunOptions& options, const std::string& name) {
  std::vector<desktop::DesktopIcon> icons = desktop::LoadIcons(ExecutableFolder());
  if (options.headless) {
    desktop.view = std::make_unique<HeadlessView>();
  } else {
    // The window's icon is the first program's.
    const desktop::WindowRequest request{
        options.screen.width, options.screen.height, options.scale,       "Workbench - " + name,
        icons.front().pens,   icons.front().width,   icons.front().height};
    desktop::OpenedWindow opened = desktop::MakeWindowView(request);
    // Why there is no window; or, with one, a note that the scale was lowered.
    if (!opened.view) {
      if (!opened.message.empty()) Failure("run", opened.message);
      return opened.noDisplay ? desktop::kNoDisplayExitCode : 1;
    }
    if (!opened.message.empty()) Note("run", opened.message);
    desktop.view = std::move(opened.view);
  }
  std::string error, cleared;
  desktop.machine = desktop::CreateMachine(name, options.screen, &error, &cleared);
  if (!desktop.machine) return Failure("run", error);
  if (!cleared.empty()) Note("run", cleared);
  std::vector<desktop::DesktopIcon> drawerIcons;
  if (!options.startupFolder.empty()) {
    drawerIcons = desktop::LoadDrawerIcons(options.startupFolder);
  }
  desktop.machine->header().shownInWindow = options.headless ? 0 : 1;
  desktop.scene = desktop::MakeScene(*desktop.machine, std::move(icons), std::move(drawerIcons));
  desktop::DrawScreen(desktop.scene, *desktop.machine);
  StartWorkbench(desktop, ExecutableFolder());
  return 0;
}

}  // namespace

void StartPrograms(Desktop& desktop, const std::vector<std::string>& programs) {
  desktop.iconPrograms.assign(desktop.scene.icons.size(), 0);
  for (const std::string& program : programs) StartProgram(desktop, program);
}

void StartDrawer(Desktop& desktop, const std::string& folder) {
  StartPrograms(desktop, folder.empty() ? std::vector<std::string>() : StartupPrograms(folder));
}

void RemakeScreen(Desktop& desktop) {
  const std::vector<std::string> programs = RunningPrograms(desktop);
  Shutdown(desktop);
  desktop.view->Close();
  desktop.view.reset();
  const std::string name = desktop.machine->name();
  desktop.machine.reset();
  std::string error;
  if (!desktop.remake || !desktop.remake(desktop, name, &error)) {
    Failure("run", "the display changed size and " + error + "; quitting");
    desktop.quit = true;
    return;
  }
  Note("run", "the display is now " + std::to_string(desktop.machine->width()) + "x" +
                  std::to_string(desktop.machine->height()) +
                  ": the screen is made again at that size and its " +
                  std::to_string(programs.size()) + " programs started again");
  StartPrograms(desktop, programs);
}

int RunDesktop(const Arguments& args) {
  desktop::RunOptions options;
  std::string error;
  if (!desktop::ParseRunOptions(args, &options, &error)) return UsageError("run", error);
  if (options.defaultStartup) options.startupFolder = desktop::DefaultStartupFolderOrNone();
  if (!options.startupFolder.empty()) {
    struct stat info = {};
    if (stat(options.startupFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Failure("run", "no startup drawer '" + options.startupFolder + "'");
    }
  }
  const std::string name = host::InstanceName();
  if (!desktop::UsableName(name, &error)) return Failure("run", error);
  InstallSignalHandlers();
  // One desktop, or with --root one per monitor: each a machine of its own, in this process.
  std::vector<std::unique_ptr<Desktop>> desktops;
  std::unique_ptr<MonitorDesktops> follow;  // the monitors that come, go and change
  if (options.root) {
    // The mirror is made with its machine, at the real desktop's size, and makes the scene.
    int failure = 1;
    if (!desktop::StartMirrors(&desktops, &follow, name, options, &error, &failure)) {
      Failure("run", error);
      return failure;
    }
  } else {
    auto desktop = std::make_unique<Desktop>();
    desktop->screen = options.screen;
    if (const int failed = StartOwnScreen(*desktop, options, name); failed != 0) return failed;
    desktops.push_back(std::move(desktop));
  }
  for (std::unique_ptr<Desktop>& desktop : desktops) StartDrawer(*desktop, options.startupFolder);
  setenv("WORKBENCH", name.c_str(), 1);
  RunLoop(desktops, follow ? [&] { follow->Follow(desktops); } : std::function<void()>());
  int result = 0;
  for (std::unique_ptr<Desktop>& desktop : desktops) {
    if (!desktop->machine) {  // the screen could not be made again
      result = 1;
      continue;
    }
    if (desktop->cutShort) result = 1;
    EndDesktop(*desktop);
  }
  return result;
}

}  // namespace desktop

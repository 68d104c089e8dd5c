// `workbench run`: the desktop process. It creates the machine, draws the Workbench screen,
// opens the display the options ask for and starts the programs of the startup drawer; then
// its loop (run_loop.h) runs until it is told to quit, and on the way out it removes the machine.
// With --root the screen is a mirror of the real desktop (mirror/root_mirror.h: an X display's
// root window, or a layer surface under a Wayland compositor, wayland/): no scene of its own, no
// input.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "desktop/commands.h"
#include "desktop/desktop_process.h"
#include "desktop/display.h"
#include "desktop/installed_files.h"
#include "desktop/mirror/root_mirror.h"
#include "desktop/run_loop.h"
#include "desktop/run_options.h"
#include "desktop/screen/scene.h"
#include "desktop/wayland/layer_root.h"
#include "desktop/window/window_display.h"
#include "platform/host/context.h"
#include "platform/host/guards.h"
#include "platform/host/process.h"

namespace {

// The exit code of `run` when there is no display for its window, so that a script can fall
// back to --headless.
constexpr int kNoDisplayExitCode = 3;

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

// The real desktop --root shows the screen on: null, with a one-line reason and the exit code,
// when there is none. A note that the windows cannot be known is said at once.
std::unique_ptr<desktop::DisplayRoot> OpenRoot(std::string* error, int* failure) {
  switch (desktop::ChooseRootDisplay(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                                     std::getenv("XDG_SESSION_TYPE"))) {
    case desktop::RootDisplay::X11:
      return desktop::DisplayRoot::Open(error);
    case desktop::RootDisplay::Wayland: {
      desktop::OpenedLayerRoot opened = desktop::OpenLayerRoot();
      if (!opened.note.empty()) Failure("run", opened.note);  // a note, not an end
      *error = opened.error;
      if (opened.unsupported) *failure = kNoDisplayExitCode;
      return std::move(opened.root);
    }
    case desktop::RootDisplay::None:
      break;
  }
  *error =
      "no display to show the screen on: neither WAYLAND_DISPLAY nor DISPLAY is set; --root works "
      "in an X11 session or under a Wayland compositor with layer surfaces, and --headless "
      "anywhere";
  *failure = kNoDisplayExitCode;
  return nullptr;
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
  Desktop desktop;
  std::unique_ptr<desktop::DisplayRoot> root;  // --root: shown on the machine once it is made
  std::vector<desktop::DesktopIcon> icons;     // never empty: built-in ones stand in for missing
  if (!options.root) icons = desktop::LoadIcons(ExecutableFolder());
  if (options.root) {
    int failure = 1;
    root = OpenRoot(&error, &failure);
    if (!root || !desktop::MirrorScreen(*root, &options.screen, &error)) {
      Failure("run", error);
      return failure;
    }
  } else if (options.headless) {
    desktop.display = std::make_unique<HeadlessDisplay>();
  } else {
    // The window's icon is the first program's.
    const desktop::WindowRequest request{
        options.screen.width, options.screen.height, options.scale,       "Workbench - " + name,
        icons.front().pens,   icons.front().width,   icons.front().height};
    desktop::OpenedWindow opened = desktop::MakeWindowDisplay(request);
    // Why there is no window, or a note that the scale was lowered: one line either way.
    if (!opened.message.empty()) Failure("run", opened.message);
    if (!opened.display) return opened.noDisplay ? kNoDisplayExitCode : 1;
    desktop.display = std::move(opened.display);
  }
  std::string cleared;
  desktop.machine = desktop::CreateMachine(name, options.screen, &error, &cleared);
  if (!desktop.machine) return Failure("run", error);
  if (!cleared.empty()) Failure("run", cleared);  // a note, not an end
  setenv("WORKBENCH", name.c_str(), 1);
  if (root) {
    desktop.display = std::make_unique<desktop::RootMirror>(std::move(root), *desktop.machine);
  } else {
    desktop.scene = desktop::MakeScene(*desktop.machine, std::move(icons));
    desktop::DrawScreen(desktop.scene, *desktop.machine);
  }
  desktop.iconPrograms.assign(desktop.scene.icons.size(), 0);
  if (!options.startupFolder.empty()) {
    for (const std::string& program : StartupPrograms(options.startupFolder)) {
      StartProgram(desktop, program);
    }
  }
  RunLoop(desktop);
  Shutdown(desktop);
  desktop.display->Close();
  desktop.display.reset();
  desktop.machine.reset();  // removes the machine's name
  return 0;
}

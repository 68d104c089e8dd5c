// The start of a desktop on the user's own desktop (`run --root`): the real desktop it mirrors
// (an X display, or a Wayland compositor with layer surfaces), a machine of that desktop's size
// and the view that mirrors it; made again when the view changes size.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/mirror/real_desktop.h"
#include "desktop/run_loop.h"
#include "desktop/run_options.h"

namespace desktop {

// The exit code of `run` when there is nothing to show the screen on, so that a script can fall
// back to --headless.
constexpr int kNoDisplayExitCode = 3;

// The real desktop --root shows the screen on, its roles chosen for what the environment
// offers: whole, or split into a screen per monitor (X11's RandR monitors, Wayland's outputs).
struct OpenedDesktop {
  RealDesktop whole;                        // when not split
  std::unique_ptr<MonitorScreens> screens;  // when split
  bool tellScreens = false;                 // several screens, or one that leaves part unshown
};
// False, with a one-line reason in *error and the exit code in *failure, when there is none. A
// note that the windows cannot be known is said at once.
bool OpenRealDesktop(OpenedDesktop* opened, std::string* error, int* failure);

// The desktops of a real desktop's monitors, one per monitor, followed as the monitors come, go
// and change while they run: a new monitor's screen is made with the startup drawer's programs
// on it, a gone monitor's desktop ends, a moved or resized one's screen is made again at its new
// place and size with its programs started again on it, one line each; the others go on.
class MonitorDesktops {
 public:
  MonitorDesktops(std::unique_ptr<MonitorScreens> screens, std::string name,
                  const RunOptions& options);
  // A desktop per monitor, the first (MonitorScreens order: the primary) named name. tell: a
  // line for each. False with a one-line reason when one cannot be made.
  bool Start(std::vector<std::unique_ptr<Desktop>>* desktops, bool tell, std::string* error);
  // After a refresh: follows what changed of the monitors since the last.
  void Follow(std::vector<std::unique_ptr<Desktop>>& desktops);

 private:
  struct Shown {
    Monitor monitor;
    std::string name;  // its desktop's
    Desktop* desktop;
  };

  std::unique_ptr<Desktop> Make(const Monitor& monitor, const std::string& named,
                                std::string* error);
  // Follows one monitor shown into the monitors now; false when its desktop ended for good.
  bool FollowShown(Shown& shown, const std::vector<Monitor>& now,
                   std::vector<std::unique_ptr<Desktop>>& desktops);
  void Add(const Monitor& monitor, std::vector<std::unique_ptr<Desktop>>& desktops);
  std::string NameFor(const Monitor& monitor) const;

  std::unique_ptr<MonitorScreens> screens_;
  std::string name_;
  host::ScreenConfig screen_;
  std::string startupFolder_;
  static constexpr auto kSettleTime = std::chrono::milliseconds(150);

  std::vector<Shown> shown_;
  std::optional<Clock::time_point> settled_;  // when the last changes are to be followed
};

// Opens the real desktop and makes a desktop per screen it shows on into *desktops: one for the
// whole display, or one per monitor (*follow then follows them as they change). The first keeps
// name, each other is named after its monitor (MonitorScreenName). For each it gives back what a
// killed desktop of that name left, and makes its machine at the screen's size (the options'
// other settings kept), its scene and the view that mirrors it. A whole display's desktop gets a
// remake that does so again. False, with a one-line reason and the exit code, when it cannot.
bool StartMirrors(std::vector<std::unique_ptr<Desktop>>* desktops,
                  std::unique_ptr<MonitorDesktops>* follow, const std::string& name,
                  const RunOptions& options, std::string* error, int* failure);

}  // namespace desktop

// The Workbench a user drives in the desktop's window: the Drawer's icons, chosen by a click;
// the menus on the menu (right) button, shown over the screen's title bar while it is held;
// Help on the Help key (F1); and the windows of its own that the menus open (own_window.h).
// The loop hands it the display's input first; what it does not take goes on as before (drags,
// double-clicks that start programs, hotkeys).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/screen/scene.h"
#include "desktop/workbench/own_window.h"
#include "platform/host/machine.h"

namespace desktop {

struct WorkbenchActions {
  std::function<void(int icon)> openIcon;  // as a double click on the scene's icon
  std::function<void()> quit;
  std::function<bool(const std::string& executable)> startProgram;
};

class Workbench {
 public:
  // The scene is drawn on machine; the windows act on the desktop of desktopMachine (the same
  // machine, but for a window of their own beside a desktop without one).
  Workbench(DesktopScene& scene, host::Machine& machine, host::Machine& desktopMachine,
            std::string programFolder, std::string version, WorkbenchActions actions);
  ~Workbench();

  // Fills the Notes and Tools windows; call once the scene is drawn.
  void Begin();

  // Input at screen point (x, y); true when the Workbench took it.
  bool MouseDown(int button, int x, int y, int clicks);
  bool MouseUp(int button, int x, int y);
  bool MouseMove(int x, int y);
  bool Key(const host::InputKey& key);
  bool Text(const std::string& text);
  // Ten times a second: the windows follow the brokers.
  void Tick();

  void OpenExchange();
  void OpenHelp();
  void OpenAbout();
  // The Information window of a program's icon (velmora, frissel) or an icon file; false with
  // a one-line reason when the icon cannot be read.
  bool OpenInformation(const std::string& target, std::string* error);
  // Whether any window of its own is open.
  bool HasWindows() const { return !open_.empty(); }
  // Opens the window a tool asks for in the desktop's mailbox (ShowExchange, ShowInformation);
  // false with a reason when it cannot, or when there is no Workbench (a mirror of the user's
  // own desktop).
  static bool Answer(Workbench* workbench, host::DesktopMailbox request, std::string* error);

 private:
  struct Menu;
  struct Open {
    std::unique_ptr<OwnWindow> window;
    std::vector<Gadget> gadgets;
  };

  void Show(std::unique_ptr<OwnWindow> window);
  void Redraw(Open& open);
  Open* Front();
  Open* Find(int32_t id);
  void CloseFront();
  void CloseRequested();
  std::vector<Menu> Menus() const;
  void UpdateMenu(int x, int y);
  void Choose(const std::string& item);
  bool ClickTools(int x, int y, int clicks);

  DesktopScene& scene_;
  host::Machine& machine_;
  WorkbenchContext context_;
  std::string version_;
  WorkbenchActions actions_;
  std::vector<Open> open_;  // the windows of its own
  int chosenIcon_ = -1;
  bool menuHeld_ = false;
};

}  // namespace desktop
